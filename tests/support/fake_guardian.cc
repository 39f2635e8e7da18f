/*
 * Stands in for the Guardian procedures the program calls, so tests can run it without the real
 * system and see exactly what it asked for. Every procedure first appends a text record of its
 * call to `calls`, naming only the parameters that were passed. Most then return the next result
 * queued for them by ScriptResult; otherwise they emulate the call against in-memory state: labels
 * in `files` keyed by node-less name, `read_only`, `openable`, open file numbers, `search_names`,
 * and the records kept in `written` and `terminal`. A label read through FILE_GETINFOLISTBYNAME_
 * is remembered in last_read_, so a later FILE_ALTERLIST_ is refused if the label changed in
 * between. The stop procedures throw ProcessEnded instead of returning.
 */
#include "tests/support/fake_guardian.h"

#include <algorithm>
#include <cstring>

#include "nsk/format/number_out.h"

namespace keymend::testing {
namespace {

// Builds one line of `calls`, adding only the parameters that were passed.
class CallLine {
 public:
  // The line starts as the name followed by '(', which is how Separate knows that no parameter has
  // been written yet.
  explicit CallLine(std::string_view name) : line_(name) { line_ += '('; }

  // A null buffer leaves no trace, so an omitted optional buffer is not shown at all. An absent or
  // non-positive length records an empty string.
  CallLine& Bytes(const char* param, const char* bytes, std::optional<int> length) {
    if (bytes == nullptr) return *this;
    Separate();
    line_ += param;
    line_ += "=\"";
    // A negative or absent length reads no bytes at all. For example, length -3 yields `param=""`.
    const int n = length.value_or(0) > 0 ? *length : 0;
    for (int i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      // Printable ASCII is kept as it is, except for the quote and the backslash. Those two, and
      // every other byte, are written as \xHH so that the record stays on one line and can be read
      // back without ambiguity.
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        line_ += static_cast<char>(c);
      } else {
        static const char kHex[] = "0123456789ABCDEF";
        line_ += "\\x";
        // The high nibble comes first and then the low one, so byte 0x0A becomes \x0A and '"'
        // becomes \x22.
        line_ += kHex[c >> 4];
        line_ += kHex[c & 15];
      }
    }
    line_ += '"';
    return *this;
  }
  // An absent optional is skipped. The int64_t type holds both the 16-bit and the 32-bit
  // parameters after widening through Opt or Opt32.
  CallLine& Num(const char* param, std::optional<int64_t> value) {
    if (!value) return *this;
    Separate();
    line_ += param;
    line_ += '=';
    line_ += std::to_string(*value);
    return *this;
  }
  // Writes the `count` words as a braced, comma-separated list, for example `itemlist={1,2}`. A
  // zero count gives `{}`, and a null array is skipped entirely.
  CallLine& Words(const char* param, const int16_t* words, int count) {
    if (words == nullptr) return *this;
    Separate();
    line_ += param;
    line_ += "={";
    for (int i = 0; i < count; ++i) {
      if (i > 0) line_ += ',';
      line_ += std::to_string(words[i]);
    }
    line_ += '}';
    return *this;
  }
  // Only the name of a non-null output pointer is recorded, never what it points to, because the
  // call has not filled it yet when the record is built.
  CallLine& Out(const char* param, const void* pointer) {
    if (pointer == nullptr) return *this;
    Separate();
    line_ += param;
    return *this;
  }
  // Closes the record. For example, CallLine("X").Num("a", 1).Num("b", {}).Done() gives "X(a=1)".
  std::string Done() { return line_ + ')'; }

 private:
  // Puts ", " before every parameter except the first, which directly follows the '('.
  void Separate() {
    if (line_.back() != '(') line_ += ", ";
  }
  std::string line_;
};

// Widens an optional 16-bit value for Num and keeps an absent value absent, so an omitted
// parameter is still left out of the record.
std::optional<int64_t> Opt(std::optional<int16_t> v) {
  return v ? std::optional<int64_t>(*v) : std::nullopt;
}
// The same widening for 32-bit parameters such as `tag` and `timelimit`.
std::optional<int64_t> Opt32(std::optional<int32_t> v) {
  return v ? std::optional<int64_t>(*v) : std::nullopt;
}

}  // namespace

// Encodes the keys and file names with nsk::EncodeAltKeyList and returns the bytes in the form
// that a label's `altlist` holds. Tests can therefore seed `files` with a list that
// FILE_GETINFOLISTBYNAME_ will cut into items.
std::vector<uint8_t> MakeAltKeyList(const std::vector<nsk::AltKey>& keys,
                                    const std::vector<std::string>& files) {
  const std::string bytes = nsk::EncodeAltKeyList({keys, files});
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

nsk::AltKey SampleAltKey() {
  nsk::AltKey key;
  // Packs 'A' into the high byte and 'K' into the low byte: (0x41 << 8) | 0x4B = 0x414B. The other
  // fields keep their defaults.
  key.specifier = ('A' << 8) | 'K';
  key.length = 4;
  return key;
}

// Sets the defaults' node to this fake's node_name.
FakeGuardian::FakeGuardian() { defaults.node = node_name; }

// Selects records whose text starts with `name` directly followed by '('. Because of that,
// "FILENAME_FIND" matches none of the "FILENAME_FINDNEXT_(...)" records.
std::vector<std::string> FakeGuardian::CallsTo(std::string_view name) const {
  std::vector<std::string> out;
  for (const std::string& line : calls) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == '(') {
      out.push_back(line);
    }
  }
  return out;
}

// Results queue per procedure and are consumed in the order they were added. Once a queue is
// empty, that procedure goes back to emulating.
void FakeGuardian::ScriptResult(const std::string& procedure, int16_t result) {
  scripted_[procedure].push_back(result);
}

// Returns false and leaves *result untouched when the procedure has nothing queued.
bool FakeGuardian::TakeScripted(const std::string& procedure, int16_t* result) {
  auto it = scripted_.find(procedure);
  if (it == scripted_.end() || it->second.empty()) return false;
  *result = it->second.front();
  it->second.pop_front();
  return true;
}

// Turns a caller's name into the key used in `files`, `read_only` and last_read_. It resolves the
// name with Names() and an empty set of defaults, then splits it exactly. It needs a volume, a
// subvolume and a file part, and rejects a subvolume that starts with '#'; any of these failures
// gives kIllegalName. A node other than node_name (compared ignoring case) gives kNoSuchDevice.
int16_t FakeGuardian::FileKey(const char* filename, int16_t length, std::string* key) const {
  if (filename == nullptr) return sys::err::kMissingParameter;
  // Resolve is told the buffer's size, so a resolved name longer than 64 characters fails inside
  // Resolve and comes back as kIllegalName.
  char full[64];
  int16_t full_length = 0;
  nsk::NameParts parts;
  if (Names().Resolve(filename, length, full, sizeof full, &full_length, {}, nullptr, {}, nullptr,
                      {}, nullptr, {}) != 0 ||
      nsk::SplitName(full, full_length, nsk::NameMode::kExact, &parts) != 0 ||
      parts.volume.empty() || parts.subvolume.empty() || parts.file.empty() ||
      parts.subvolume[0] == '#') {
    return sys::err::kIllegalName;
  }
  if (!parts.node.empty() && !nsk::SameIgnoringCase(parts.node, node_name)) {
    return sys::err::kNoSuchDevice;
  }
  // The node is cleared before joining, so a name that carries this node and one without a node
  // give the same key.
  parts.node.clear();
  *key = parts.Join();
  return 0;
}

// ---- Process start and end ------------------------------------------------

int16_t FakeGuardian::INITIALIZER(int16_t* rucb, void* passthru, sys::StartupProcedure startupproc,
                                  void* paramsproc, void* assignproc, std::optional<int16_t> flags,
                                  std::optional<int32_t> timelimit) {
  // The call is recorded before the scripted result is taken, so a scripted failure still shows up
  // in `calls`.
  calls.push_back(CallLine("INITIALIZER")
                      .Out("rucb", rucb)
                      .Out("passthru", passthru)
                      .Out("startupproc", reinterpret_cast<const void*>(startupproc))
                      .Out("paramsproc", paramsproc)
                      .Out("assignproc", assignproc)
                      .Num("flags", Opt(flags))
                      .Num("timelimit", Opt32(timelimit))
                      .Done());
  int16_t result;
  // A scripted result returns at once, without running the startup procedure.
  if (TakeScripted("INITIALIZER", &result)) return result;
  // Delivers `startup_message` to the startup procedure once, with a zeroed 64-word rucb and no
  // passthru value.
  if (startupproc != nullptr) {
    int16_t rucb_words[64] = {};
    startupproc(rucb_words, nullptr, startup_message.data(), startup_message_length, 0);
  }
  return 0;
}

void FakeGuardian::STOP(const int16_t* processid, std::optional<int16_t> stop_backup,
                        int16_t* error, std::optional<int16_t> completion_code) {
  calls.push_back(CallLine("STOP")
                      .Out("processid", processid)
                      .Num("stop_backup", Opt(stop_backup))
                      .Out("error", error)
                      .Num("completion_code", Opt(completion_code))
                      .Done());
  // Throws rather than returns, so the process under test ends at this call the way it would on
  // Guardian. Without a completion code, the end is reported as normal.
  throw sys::ProcessEnded{sys::ProcessEnded::How::kStop,
                          completion_code.value_or(sys::kCompletionNormal)};
}

void FakeGuardian::PROCESS_STOP_(const int16_t* processhandle, std::optional<int16_t> specifier,
                                 std::optional<int16_t> options,
                                 std::optional<int16_t> completion_code) {
  calls.push_back(CallLine("PROCESS_STOP_")
                      .Out("processhandle", processhandle)
                      .Num("specifier", Opt(specifier))
                      .Num("options", Opt(options))
                      .Num("completion_code", Opt(completion_code))
                      .Done());
  // The same as STOP, except that How records that PROCESS_STOP_ ended the process.
  throw sys::ProcessEnded{sys::ProcessEnded::How::kProcessStop,
                          completion_code.value_or(sys::kCompletionNormal)};
}

void FakeGuardian::ABEND(const int16_t* processid, std::optional<int16_t> stop_backup,
                         int16_t* error, std::optional<int16_t> completion_code) {
  calls.push_back(CallLine("ABEND")
                      .Out("processid", processid)
                      .Num("stop_backup", Opt(stop_backup))
                      .Out("error", error)
                      .Num("completion_code", Opt(completion_code))
                      .Done());
  // Unlike STOP, an omitted completion code becomes the abend code, so an abend never looks like a
  // normal end.
  throw sys::ProcessEnded{sys::ProcessEnded::How::kAbend,
                          completion_code.value_or(sys::kCompletionAbend)};
}

// ---- File I/O ---------------------------------------------------------------

int16_t FakeGuardian::FILE_OPEN_(const char* filename, int16_t length, int16_t* filenum,
                                 std::optional<int16_t> access, std::optional<int16_t> exclusion,
                                 std::optional<int16_t> nowait_depth,
                                 std::optional<int16_t> sync_or_receive_depth,
                                 std::optional<int16_t> options) {
  calls.push_back(CallLine("FILE_OPEN_")
                      .Bytes("filename", filename, length)
                      .Num("length", length)
                      .Out("filenum", filenum)
                      .Num("access", Opt(access))
                      .Num("exclusion", Opt(exclusion))
                      .Num("nowait_depth", Opt(nowait_depth))
                      .Num("sync_or_receive_depth", Opt(sync_or_receive_depth))
                      .Num("options", Opt(options))
                      .Done());
  int16_t result;
  // A scripted result opens nothing and returns -1 as the file number, so the caller holds no
  // number it could later write to.
  if (TakeScripted("FILE_OPEN_", &result)) {
    if (filenum != nullptr) *filenum = -1;
    return result;
  }
  // Names are compared in upper case, so "$term.#home" also opens the terminal. A non-positive
  // length gives an empty name.
  const std::string name = nsk::UpperCase(std::string_view(filename, length > 0 ? length : 0));
  int16_t number = -1;
  int16_t error = sys::err::kNotFound;
  std::string key;
  // A name counts as a label file only when `access` was passed and the name keys to an entry in
  // `files`. Without `access`, the same name must be in `openable` to open.
  const bool label_file = access && FileKey(filename, length, &key) == 0 && files.count(key) != 0;
  // An open of a `read_only` label file that asks for anything other than read-only access fails
  // with kSecurity and gets no file number. A read-only open of the same file succeeds.
  if (label_file && *access != sys::kAccessReadOnly && read_only.count(key) != 0) {
    error = sys::err::kSecurity;
  } else if (name == "$TERM.#HOME") {
    number = 1;
  } else if (label_file || std::find(openable.begin(), openable.end(), name) != openable.end()) {
    // Every other file gets the lowest free number from 2 upward. For example, with 2 and 3 open,
    // the next open gets 4.
    number = 2;
    while (open_files_.count(number) != 0) ++number;
  }
  if (filenum != nullptr) *filenum = number;
  // A name that matched nothing returns kNotFound, with -1 as the file number.
  if (number < 0) return error;
  // Records the open file's number under its upper-cased name.
  open_files_[number] = name;
  return 0;
}

int16_t FakeGuardian::FILE_CLOSE_(int16_t filenum) {
  calls.push_back(CallLine("FILE_CLOSE_").Num("filenum", filenum).Done());
  int16_t result;
  if (TakeScripted("FILE_CLOSE_", &result)) return result;
  // erase returns how many entries it removed. Closing a number that is not open, or closing the
  // same number twice, therefore gives kFileNotOpen.
  return open_files_.erase(filenum) != 0 ? sys::err::kNone : sys::err::kFileNotOpen;
}

sys::CC FakeGuardian::WRITE(int16_t filenum, const char* buffer, int16_t write_count,
                            int16_t* count_written, std::optional<int32_t> tag) {
  calls.push_back(CallLine("WRITE")
                      .Num("filenum", filenum)
                      .Bytes("buffer", buffer, write_count)
                      .Num("write_count", write_count)
                      .Out("count_written", count_written)
                      .Num("tag", Opt32(tag))
                      .Done());
  int16_t error = 0;
  // Queued write errors come before the open check, so a test can make even a write to an open
  // file fail. Each write consumes one queued error.
  if (!write_errors.empty()) {
    error = write_errors.front();
    write_errors.pop_front();
  } else if (open_files_.count(filenum) == 0) {
    error = sys::err::kFileNotOpen;
  }
  // Kept per file number so that FILEINFO can report what the last write on that number did.
  last_error_[filenum] = error;
  // A failed write stores nothing and returns CC less.
  if (error != 0) return sys::CC::kLess;
  std::string record(buffer, write_count > 0 ? write_count : 0);
  // Records written on number 1 go to `terminal`; those on other numbers are kept per number in
  // `written`.
  if (filenum == 1) {
    terminal.push_back(record);
  } else {
    written[filenum].push_back(record);
  }
  if (count_written != nullptr) *count_written = write_count;
  return sys::CC::kEqual;
}

sys::CC FakeGuardian::FILEINFO(int16_t filenum, int16_t* error) {
  calls.push_back(CallLine("FILEINFO").Num("filenum", filenum).Out("error", error).Done());
  // A number that has never been written reports 0. The condition code is always CC equal,
  // whatever error is reported.
  if (error != nullptr) *error = last_error_[filenum];
  return sys::CC::kEqual;
}

int16_t FakeGuardian::FILEERROR(int16_t filenum) {
  calls.push_back(CallLine("FILEERROR").Num("filenum", filenum).Done());
  // Answers come from `fileerror_answers` in order; when the list is empty, the answer is 0.
  if (fileerror_answers.empty()) return 0;
  const int16_t answer = fileerror_answers.front();
  fileerror_answers.pop_front();
  return answer;
}

// ---- File names ---------------------------------------------------------------

int16_t FakeGuardian::OLDFILENAME_TO_FILENAME_(const int16_t* oldfilename, char* filename,
                                               int16_t maxlen, int16_t* filename_length) {
  // The old-style name is recorded as its fixed 24 bytes (12 words), whatever it contains.
  calls.push_back(CallLine("OLDFILENAME_TO_FILENAME_")
                      .Bytes("oldfilename", reinterpret_cast<const char*>(oldfilename), 24)
                      .Out("filename", filename)
                      .Num("maxlen", maxlen)
                      .Out("filename_length", filename_length)
                      .Done());
  int16_t result;
  if (TakeScripted("OLDFILENAME_TO_FILENAME_", &result)) return result;
  // Without a scripted result, the conversion is done by Names().
  return Names().OldFileNameToFileName(oldfilename, filename, maxlen, filename_length);
}

int16_t FakeGuardian::FILENAME_DECOMPOSE_(const char* filename, int16_t length, char* piece,
                                          int16_t maxlen, int16_t* piece_length, int16_t level,
                                          std::optional<int16_t> options,
                                          std::optional<int16_t> subpart) {
  calls.push_back(CallLine("FILENAME_DECOMPOSE_")
                      .Bytes("filename", filename, length)
                      .Num("length", length)
                      .Out("piece", piece)
                      .Num("maxlen", maxlen)
                      .Out("piece_length", piece_length)
                      .Num("level", level)
                      .Num("options", Opt(options))
                      .Num("subpart", Opt(subpart))
                      .Done());
  int16_t result;
  if (TakeScripted("FILENAME_DECOMPOSE_", &result)) return result;
  return Names().Decompose(filename, length, piece, maxlen, piece_length, level, options, subpart);
}

int16_t FakeGuardian::FILENAME_EDIT_(char* filename, int16_t maxlen, int16_t* filename_length,
                                     const char* piece, int16_t piece_length, int16_t level,
                                     std::optional<int16_t> options,
                                     std::optional<int16_t> subpart) {
  // The name is recorded with the length it has before the edit. A null `filename_length` records
  // it as empty.
  calls.push_back(CallLine("FILENAME_EDIT_")
                      .Bytes("filename", filename, filename_length ? *filename_length : 0)
                      .Num("maxlen", maxlen)
                      .Out("filename_length", filename_length)
                      .Bytes("piece", piece, piece_length)
                      .Num("piece_length", piece_length)
                      .Num("level", level)
                      .Num("options", Opt(options))
                      .Num("subpart", Opt(subpart))
                      .Done());
  int16_t result;
  if (TakeScripted("FILENAME_EDIT_", &result)) return result;
  return Names().Edit(filename, maxlen, filename_length, piece, piece_length, level, options,
                      subpart);
}

int16_t FakeGuardian::FILENAME_RESOLVE_(const char* partialname, int16_t length, char* fullname,
                                        int16_t maxlen, int16_t* fullname_length,
                                        std::optional<int16_t> options, const char* override_name,
                                        std::optional<int16_t> override_length, const char* search,
                                        std::optional<int16_t> search_length,
                                        const char* defaults_name,
                                        std::optional<int16_t> defaults_length) {
  calls.push_back(CallLine("FILENAME_RESOLVE_")
                      .Bytes("partialname", partialname, length)
                      .Num("length", length)
                      .Out("fullname", fullname)
                      .Num("maxlen", maxlen)
                      .Out("fullname_length", fullname_length)
                      .Num("options", Opt(options))
                      .Bytes("override_name", override_name, override_length)
                      .Num("override_length", Opt(override_length))
                      .Bytes("search", search, search_length)
                      .Num("search_length", Opt(search_length))
                      .Bytes("defaults", defaults_name, defaults_length)
                      .Num("defaults_length", Opt(defaults_length))
                      .Done());
  int16_t result;
  if (TakeScripted("FILENAME_RESOLVE_", &result)) return result;
  return Names().Resolve(partialname, length, fullname, maxlen, fullname_length, options,
                         override_name, override_length, search, search_length, defaults_name,
                         defaults_length);
}

// ---- File-name search -----------------------------------------------------------

int16_t FakeGuardian::FILENAME_FINDSTART_(int16_t* searchid, const char* searchname,
                                          std::optional<int16_t> length,
                                          std::optional<int16_t> resolvelevel,
                                          std::optional<int16_t> devicetype,
                                          std::optional<int16_t> devicesubtype,
                                          std::optional<int16_t> options, const char* startafter,
                                          std::optional<int16_t> startafter_length) {
  calls.push_back(CallLine("FILENAME_FINDSTART_")
                      .Out("searchid", searchid)
                      .Bytes("searchname", searchname, length)
                      .Num("length", Opt(length))
                      .Num("resolvelevel", Opt(resolvelevel))
                      .Num("devicetype", Opt(devicetype))
                      .Num("devicesubtype", Opt(devicesubtype))
                      .Num("options", Opt(options))
                      .Bytes("startafter", startafter, startafter_length)
                      .Num("startafter_length", Opt(startafter_length))
                      .Done());
  int16_t result;
  if (TakeScripted("FILENAME_FINDSTART_", &result)) return result;
  // The search id is always 7. Starting a search again restarts it at the first of `search_names`.
  if (searchid != nullptr) *searchid = 7;
  search_next_ = 0;
  search_open_ = true;
  return 0;
}

int16_t FakeGuardian::FILENAME_FINDNEXT_(int16_t searchid, char* name,
                                         std::optional<int16_t> maxlen, int16_t* namelen,
                                         int16_t* entityinfo, std::optional<int32_t> tag) {
  calls.push_back(CallLine("FILENAME_FINDNEXT_")
                      .Num("searchid", searchid)
                      .Out("name", name)
                      .Num("maxlen", Opt(maxlen))
                      .Out("namelen", namelen)
                      .Out("entityinfo", entityinfo)
                      .Num("tag", Opt32(tag))
                      .Done());
  int16_t result;
  if (TakeScripted("FILENAME_FINDNEXT_", &result)) return result;
  // Fails unless a search is open and the id is the 7 that FINDSTART handed out.
  if (!search_open_ || searchid != 7) return sys::err::kBadParameterValue;
  // After the last name, this and every later call return kEndOfFile.
  if (search_next_ >= search_names.size()) return sys::err::kEndOfFile;
  const std::string& found = search_names[search_next_++];
  if (name != nullptr) {
    // Without `maxlen`, the room is zero, so any non-empty name fails with kBufferTooSmall. The
    // name is copied without a terminator; `namelen` carries its length.
    const size_t room = maxlen && *maxlen > 0 ? static_cast<size_t>(*maxlen) : 0;
    if (found.size() > room) return sys::err::kBufferTooSmall;
    std::memcpy(name, found.data(), found.size());
  }
  if (namelen != nullptr) *namelen = static_cast<int16_t>(found.size());
  if (entityinfo != nullptr) {
    // Every name found is reported as a disk file: the first of the five words is the disk device
    // type, and the rest are zero.
    const int16_t info[5] = {sys::kDeviceTypeDisk, 0, 0, 0, 0};
    std::memcpy(entityinfo, info, sizeof info);
  }
  return 0;
}

int16_t FakeGuardian::FILENAME_FINDFINISH_(int16_t searchid) {
  calls.push_back(CallLine("FILENAME_FINDFINISH_").Num("searchid", searchid).Done());
  int16_t result;
  if (TakeScripted("FILENAME_FINDFINISH_", &result)) return result;
  // Finishing a search that is not open, or finishing it twice, gives kBadParameterValue.
  if (!search_open_ || searchid != 7) return sys::err::kBadParameterValue;
  search_open_ = false;
  return 0;
}

// ---- File labels ------------------------------------------------------------------

int16_t FakeGuardian::FILE_GETINFOBYNAME_(const char* filename, int16_t length, int16_t* typeinfo,
                                          int16_t* physical_recordlen,
                                          std::optional<int16_t> options,
                                          std::optional<int32_t> timeout) {
  calls.push_back(CallLine("FILE_GETINFOBYNAME_")
                      .Bytes("filename", filename, length)
                      .Num("length", length)
                      .Out("typeinfo", typeinfo)
                      .Out("physical_recordlen", physical_recordlen)
                      .Num("options", Opt(options))
                      .Num("timeout", Opt32(timeout))
                      .Done());
  int16_t result;
  if (TakeScripted("FILE_GETINFOBYNAME_", &result)) return result;
  // `typeinfo` is required here, unlike `physical_recordlen`.
  if (typeinfo == nullptr) return sys::err::kMissingParameter;
  std::string key;
  if (int16_t error = FileKey(filename, length, &key)) return error;
  auto it = files.find(key);
  if (it == files.end()) return sys::err::kNotFound;
  // Five words: the disk device type, two zeros, and then the label's file type and file code.
  const int16_t info[5] = {sys::kDeviceTypeDisk, 0, 0, it->second.type, it->second.code};
  std::memcpy(typeinfo, info, sizeof info);
  // The physical record length is always reported as 4096.
  if (physical_recordlen != nullptr) *physical_recordlen = 4096;
  return 0;
}

int16_t FakeGuardian::FILE_GETINFOLISTBYNAME_(const char* filename, int16_t length,
                                              const int16_t* itemlist, int16_t numberitems,
                                              int16_t* result, int16_t result_max,
                                              int16_t* result_length, int16_t* error_item) {
  calls.push_back(CallLine("FILE_GETINFOLISTBYNAME_")
                      .Bytes("filename", filename, length)
                      .Num("length", length)
                      .Words("itemlist", itemlist, numberitems)
                      .Num("numberitems", numberitems)
                      .Out("result", result)
                      .Num("result_max", result_max)
                      .Out("result_length", result_length)
                      .Out("error_item", error_item)
                      .Done());
  int16_t scripted_error = 0;
  const bool scripted = TakeScripted("FILE_GETINFOLISTBYNAME_", &scripted_error);
  // A scripted error of 10 or more fails the call; one below 10 still
  // delivers the list, as a warning does on Guardian.
  if (scripted && scripted_error >= sys::kFirstFailure) return scripted_error;
  // Reports the index of the failing item through `error_item` when the caller passed one.
  auto fail = [error_item](int16_t error, int index) {
    if (error_item != nullptr) *error_item = static_cast<int16_t>(index);
    return error;
  };
  // A negative item count fails and blames item 0.
  if (numberitems < 0) return fail(sys::err::kBadParameterValue, 0);
  // A missing list or result buffer fails without setting `error_item`.
  if (numberitems > 0 && (itemlist == nullptr || result == nullptr)) {
    return sys::err::kMissingParameter;
  }
  for (int i = 0; i < numberitems; ++i) {
    // Only the items from kItemAltKeyCount to kItemAltFileNames are known. Each item indexes
    // items.value by its offset from kItemAltKeyCount, so kItemAltKeyCount maps to value[0].
    if (itemlist[i] < sys::kItemAltKeyCount || itemlist[i] > sys::kItemAltFileNames) {
      return fail(sys::err::kBadParameterValue, i);
    }
  }
  std::string key;
  if (int16_t error = FileKey(filename, length, &key)) return error;
  auto it = files.find(key);
  if (it == files.end()) return sys::err::kNotFound;
  const std::vector<uint8_t>& stored = it->second.altlist;
  // Remembers the label as this caller saw it. FILE_ALTERLIST_ compares against this copy to
  // detect a change made after the read.
  last_read_[key] = stored;

  const nsk::AltKeyItems items = nsk::CutAltKeyItems(
      std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
  // All or nothing: a cut list would look like a whole one to the caller.
  size_t size = 0;
  // Sizes are summed before anything is copied, and the first item that overflows is blamed. For
  // example, with result_max 10 and items of 4 and 8 bytes, the call fails at i = 1, since 4 + 8 =
  // 12 is more than 10.
  for (int i = 0; i < numberitems; ++i) {
    size += items.value[itemlist[i] - sys::kItemAltKeyCount].size();
    if (result_max < 0 || size > static_cast<size_t>(result_max)) {
      return fail(sys::err::kBufferTooSmall, i);
    }
  }
  char* out = reinterpret_cast<char*>(result);
  // Values are packed back to back, with no separators, in the order they were asked for. An item
  // asked for twice is copied twice.
  for (int i = 0; i < numberitems; ++i) {
    const std::string_view value = items.value[itemlist[i] - sys::kItemAltKeyCount];
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    out += value.size();
  }
  // The length is reported in bytes, which is the same total that was checked against
  // `result_max`.
  if (result_length != nullptr) *result_length = static_cast<int16_t>(size);
  // A scripted warning is returned only after the list has been delivered in full.
  return scripted ? scripted_error : 0;
}

int16_t FakeGuardian::FILE_ALTERLIST_(const char* filename, int16_t length, const int16_t* itemlist,
                                      int16_t numberitems, const int16_t* values, int16_t valueslen,
                                      std::optional<int16_t> partonly, int16_t* error_item) {
  calls.push_back(CallLine("FILE_ALTERLIST_")
                      .Bytes("filename", filename, length)
                      .Num("length", length)
                      .Words("itemlist", itemlist, numberitems)
                      .Num("numberitems", numberitems)
                      .Bytes("values", reinterpret_cast<const char*>(values), valueslen)
                      .Num("valueslen", valueslen)
                      .Num("partonly", Opt(partonly))
                      .Out("error_item", error_item)
                      .Done());
  // The values are kept before any check, so a test can see what was sent even when the call
  // fails.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
  alterlist_values.emplace_back(bytes, bytes + (valueslen > 0 ? valueslen : 0));
  int16_t result;
  // A scripted failure returns before anything is checked or written. A scripted warning lets the
  // write go ahead, and it is returned on success.
  if (TakeScripted("FILE_ALTERLIST_", &result)) {
    // Below 10 the label is written, as a warning leaves it on Guardian.
    if (result >= sys::kFirstFailure) return result;
  } else {
    result = 0;
  }
  // `item` holds the index that a failure blames, and `fail` copies it to `error_item`.
  int16_t item = 0;
  auto fail = [error_item, &item](int16_t error) {
    if (error_item != nullptr) *error_item = item;
    return error;
  };
  if (itemlist == nullptr || (values == nullptr && valueslen > 0)) {
    return sys::err::kMissingParameter;
  }
  // Exactly the five items, in order.
  for (item = 0; item < 5; ++item) {
    // The list must be exactly kItemAltKeyCount, kItemAltKeyCount + 1, and so on up to + 4, in
    // that order. A short list is blamed at its first missing position.
    if (item >= numberitems || itemlist[item] != sys::kItemAltKeyCount + item) {
      return fail(sys::err::kBadParameterValue);
    }
  }
  // When more than five items are passed, the blame falls on index 5, the first extra one.
  item = 5;
  if (numberitems != 5) return fail(sys::err::kBadParameterValue);
  // Blame starts at 0 again for the checks on the values. CheckAltKeyListForWrite may move it to
  // the item whose content it rejects.
  item = 0;
  if (valueslen < 0) return fail(sys::err::kBadParameterValue);
  // Checks the copy that was just stored, which holds exactly `valueslen` bytes.
  const std::vector<uint8_t>& list = alterlist_values.back();
  if (int16_t error = nsk::CheckAltKeyListForWrite(std::string(list.begin(), list.end()), &item)) {
    return fail(error);
  }
  std::string key;
  if (int16_t error = FileKey(filename, length, &key)) return error;
  auto it = files.find(key);
  if (it == files.end()) return sys::err::kNotFound;
  auto known = last_read_.find(key);
  // If this caller read the label and it has changed since, the call gives kLocked and writes
  // nothing. A file that was never read has no entry here, so it skips this check.
  if (known != last_read_.end() && known->second != it->second.altlist) return sys::err::kLocked;
  // A `read_only` label is refused only after every check above has passed, so an error in the
  // list itself is reported ahead of the security error.
  if (read_only.count(key) != 0) return sys::err::kSecurity;
  it->second.altlist = list;
  // Updates the remembered copy, so the caller's own write does not make its next alteration look
  // like someone else's change.
  if (known != last_read_.end()) known->second = list;
  return result;
}

// ---- System information -------------------------------------------------------------

int16_t FakeGuardian::NODENUMBER_TO_NODENAME_(std::optional<int32_t> nodenumber, char* nodename,
                                              int16_t maxlen, int16_t* nodename_length) {
  calls.push_back(CallLine("NODENUMBER_TO_NODENAME_")
                      .Num("nodenumber", Opt32(nodenumber))
                      .Out("nodename", nodename)
                      .Num("maxlen", maxlen)
                      .Out("nodename_length", nodename_length)
                      .Done());
  int16_t result;
  if (TakeScripted("NODENUMBER_TO_NODENAME_", &result)) return result;
  // `nodenumber` is not consulted; the answer is always node_name. The name is copied without a
  // terminator and must fit in `maxlen`.
  if (static_cast<int>(node_name.size()) > maxlen) return sys::err::kBufferTooSmall;
  std::memcpy(nodename, node_name.data(), node_name.size());
  if (nodename_length != nullptr) *nodename_length = static_cast<int16_t>(node_name.size());
  return 0;
}

int16_t FakeGuardian::PROCESSOR_GETINFOLIST_(const char* nodename,
                                             std::optional<int16_t> nodename_length,
                                             std::optional<int16_t> cpu,
                                             const int16_t* attribute_list, int16_t attribute_count,
                                             int16_t* values_list, int16_t values_maxlen,
                                             int16_t* values_length, int16_t* error_detail) {
  calls.push_back(CallLine("PROCESSOR_GETINFOLIST_")
                      .Bytes("nodename", nodename, nodename_length)
                      .Num("nodename_length", Opt(nodename_length))
                      .Num("cpu", Opt(cpu))
                      .Words("attribute_list", attribute_list, attribute_count)
                      .Num("attribute_count", attribute_count)
                      .Out("values_list", values_list)
                      .Num("values_maxlen", values_maxlen)
                      .Out("values_length", values_length)
                      .Out("error_detail", error_detail)
                      .Done());
  int16_t result;
  if (TakeScripted("PROCESSOR_GETINFOLIST_", &result)) return result;
  if (attribute_count < 0) return sys::err::kBadParameterValue;
  if (attribute_list == nullptr || values_list == nullptr) return sys::err::kMissingParameter;
  // `values_maxlen` counts words, one per attribute, so two attributes need a maximum of at least
  // 2.
  if (values_maxlen < attribute_count) return sys::err::kBufferTooSmall;
  // Every value is found before any is stored: an error leaves the list as
  // it was.
  std::vector<int16_t> values;
  for (int i = 0; i < attribute_count; ++i) {
    // Only the OS version and OS update attributes are known. Any other attribute fails with
    // kNotAllowedOnType and puts its index in `error_detail`.
    if (attribute_list[i] == sys::kAttributeOsVersion) {
      values.push_back(os_version_word);
    } else if (attribute_list[i] == sys::kAttributeOsUpdate) {
      values.push_back(os_update_word);
    } else {
      if (error_detail != nullptr) *error_detail = static_cast<int16_t>(i);
      return sys::err::kNotAllowedOnType;
    }
  }
  // Copied only once every attribute has been found, so a failure leaves `values_list` as it was.
  std::copy(values.begin(), values.end(), values_list);
  if (values_length != nullptr) *values_length = attribute_count;
  return 0;
}

int16_t FakeGuardian::DNUMOUT(char* buffer, int32_t dnumber, int16_t base,
                              std::optional<int16_t> width, std::optional<int16_t> flags) {
  calls.push_back(CallLine("DNUMOUT")
                      .Out("buffer", buffer)
                      .Num("dnumber", dnumber)
                      .Num("base", base)
                      .Num("width", Opt(width))
                      .Num("flags", Opt(flags))
                      .Done());
  // This call cannot be scripted: the digits always come from nsk::NumberOut.
  return nsk::NumberOut(buffer, dnumber, base, width, flags);
}

}  // namespace keymend::testing
