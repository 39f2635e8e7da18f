#include "adjust/alternate_keys.h"

#include <cstring>

#include "sys/guardian.h"

namespace keymend {
namespace {

constexpr int kListWords = 10000;
constexpr int16_t kListReadMax = 10000;  // bytes: half the list buffer

struct NameEntry {
  int16_t len;
  char name[sys::kFileNameBytes];
};

void SetStatus(int16_t* status, int16_t value) {
  if (status != nullptr) *status = value;
}

// True when FILE_ALTERLIST_ takes `name` as an alternate-key file name: 1 to
// 35 bytes, no wild card, and a full disk-file name -- one that resolving
// leaves as long as it is (no part missing) and whose subvolume is followed
// by a file id and is no device qualifier.
bool IsWritableName(const char* name, int16_t len) {
  if (len < 1 || len >= sys::kFileNameBytes) return false;
  for (int i = 0; i < len; ++i) {
    if (std::memchr("*?-+'~", name[i], 6) != nullptr) return false;
  }
  char work[sys::kFileNameBytes];
  int16_t worklen = 0;
  if (sys::FILENAME_RESOLVE_(name, len, work, sys::kFileNameBytes, &worklen) != 0 || worklen != len) {
    return false;
  }
  if (sys::FILENAME_DECOMPOSE_(name, len, work, sys::kFileNameBytes, &worklen, 1, 1) != 0) return false;
  return worklen > 0 && work[0] != '#' &&
         std::memchr(work, '.', static_cast<size_t>(worklen)) != nullptr;
}

// What FILE_ALTERLIST_ would answer for the rebuilt list, asked without
// writing: the counts and names first, as the write checks them first, then
// whether the process may write the head file. `list` holds N and the N
// key descriptors as read.
int16_t PredictWrite(const char* filename, int16_t filenamelen, const int16_t* list,
                     const NameEntry* names, int m) {
  if (m > sys::kMaxAltKeyFilesInLabel) return sys::err::kIllegalCount;
  const int n = list[0];
  for (int k = 0; k < n; ++k) {
    const int16_t file_number = list[1 + 6 * k + 3];
    if (file_number < 0 || file_number >= sys::kMaxAltKeyFilesInLabel) {
      return sys::err::kIllegalCount;
    }
  }
  for (int i = 0; i < m; ++i) {
    if (!IsWritableName(names[i].name, names[i].len)) return sys::err::kIllegalCount;
  }
  int16_t filenum = -1;
  const int16_t error = sys::FILE_OPEN_(filename, filenamelen, &filenum, sys::kAccessWriteOnly);
  if (filenum >= 0) sys::FILE_CLOSE_(filenum);
  return error < sys::kFirstFailure ? 0 : error;
}

}  // namespace

int16_t ADJUSTALTERNATEKEYFILES(const char* filename, int16_t filenamelen, const char* location,
                                int16_t locationlen, int16_t* status,
                                std::optional<int16_t> listonly, AltFileNameChanges* changes) {
  const int16_t itemlist[5] = {sys::kItemAltKeyCount, sys::kItemAltKeyDescriptors,
                               sys::kItemAltFileCount, sys::kItemAltFileNameLengths,
                               sys::kItemAltFileNames};
  int16_t typeinfo[5] = {};
  int16_t list[kListWords];
  int16_t listlen = 0;
  int16_t saved[kListWords];
  NameEntry names[kMaxAltFiles];
  char piece[sys::kFileNameBytes];
  int16_t piecelen = 0;
  int16_t erroritem = 0;

  if (changes != nullptr) changes->count = 0;

  int16_t error = sys::FILE_GETINFOBYNAME_(filename, filenamelen, typeinfo);
  if (error != 0) {
    SetStatus(status, -1);
    return error;
  }
  if (typeinfo[3] <= sys::file_type::kUnstructured) {
    SetStatus(status, -1);
    return 0;
  }

  error = sys::FILE_GETINFOLISTBYNAME_(filename, filenamelen, itemlist, 5, list, kListReadMax,
                                       &listlen, &erroritem);
  if (error >= sys::kFirstFailure) {
    SetStatus(status, 0);
    return error;
  }

  // The list is taken apart only where its counts and lengths lie within
  // the bytes read.
  auto damaged = [&]() -> int16_t {
    SetStatus(status, 0);
    return sys::err::kFileBad;
  };
  if (listlen < 2 || listlen > kListReadMax) return damaged();
  const int listwords = listlen / 2;
  const int n = list[0];
  if (n == 0) {
    SetStatus(status, -1);
    return 0;
  }
  if (n < 0 || 6 * n + 2 > listwords) return damaged();
  std::memcpy(saved, list, static_cast<size_t>(listlen));

  const int m = list[6 * n + 1];
  if (m == 0) {
    // Bytes after M belong to no item: the label is damaged, as it is when
    // they follow the last name.
    if (listlen != 2 * (6 * n + 2)) return damaged();
    SetStatus(status, 0);
    return 0;
  }
  const int lengths_at = 6 * n + 2;  // word index of the first length
  if (m < 0 || m > kMaxAltFiles || lengths_at + m > listwords) return damaged();
  const int names_at = 2 * (lengths_at + m);  // byte index of the first name
  const char* listbytes = reinterpret_cast<const char*>(list);
  int offset = names_at;
  for (int i = 0; i < m; ++i) {
    const int len = list[lengths_at + i];
    if (len < 0 || len > sys::kFileNameBytes || offset + len > listlen) return damaged();
    names[i].len = static_cast<int16_t>(len);
    std::memcpy(names[i].name, listbytes + offset, static_cast<size_t>(len));
    offset += len;
  }
  // Bytes after the last name belong to no item we know; the rebuilt list
  // would leave them out.
  if (offset != listlen) return damaged();

  if (location != nullptr && locationlen > 0) {
    piecelen = locationlen > sys::kFileNameBytes ? sys::kFileNameBytes : locationlen;
    std::memcpy(piece, location, static_cast<size_t>(piecelen));
  } else {
    error = sys::FILENAME_DECOMPOSE_(filename, filenamelen, piece, sys::kFileNameBytes, &piecelen, 1, 2);
    if (error != 0) return error;
  }

  NameEntry before[kMaxAltFiles];
  if (changes != nullptr) std::memcpy(before, names, sizeof(NameEntry) * static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    // A name the call refuses keeps pointing where it did: the head file is
    // in error, not in place, and nothing of its label is written.
    error = sys::FILENAME_EDIT_(names[i].name, sys::kFileNameBytes, &names[i].len, piece, piecelen,
                                1, 2);
    if (error != 0) {
      SetStatus(status, 0);
      return error;
    }
    // The name table holds 36 bytes a name, whatever the call reports.
    if (names[i].len < 0 || names[i].len > sys::kFileNameBytes) names[i].len = 0;
  }

  // Rebuild from the lengths on; N, the descriptors and M stay as read.
  char* out = reinterpret_cast<char*>(list);
  int newlen = 2 * lengths_at;
  for (int i = 0; i < m; ++i) list[lengths_at + i] = names[i].len;
  newlen += 2 * m;
  for (int i = 0; i < m; ++i) {
    std::memcpy(out + newlen, names[i].name, static_cast<size_t>(names[i].len));
    newlen += names[i].len;
  }

  if (newlen == listlen && std::memcmp(list, saved, static_cast<size_t>(listlen)) == 0) {
    SetStatus(status, 0);
    return 0;
  }

  if (changes != nullptr) {
    for (int i = 0; i < m; ++i) {
      if (before[i].len == names[i].len &&
          std::memcmp(before[i].name, names[i].name, static_cast<size_t>(names[i].len)) == 0) {
        continue;
      }
      AltFileNameChange& c = changes->change[changes->count++];
      c.oldlen = before[i].len;
      std::memcpy(c.oldname, before[i].name, static_cast<size_t>(before[i].len));
      c.newlen = names[i].len;
      std::memcpy(c.newname, names[i].name, static_cast<size_t>(names[i].len));
      c.lookup = NewNameLookup::kNone;
    }
  }

  // A label this program could not read back is never written: longer
  // locations can make the list outgrow the buffer it was read into.
  if (newlen > kListReadMax) {
    SetStatus(status, 0);
    return sys::err::kBufferTooSmall;
  }

  if (listonly && *listonly != 0) {
    SetStatus(status, 2);
    error = PredictWrite(filename, filenamelen, list, names, m);
    if (error != 0) return error;
    for (int i = 0; changes != nullptr && i < changes->count; ++i) {
      AltFileNameChange& c = changes->change[i];
      switch (sys::FILE_GETINFOBYNAME_(c.newname, c.newlen, typeinfo)) {
        case sys::err::kNotFound:
          c.lookup = NewNameLookup::kNoSuchFile;
          break;
        case sys::err::kNoSuchDevice:
          // No such node or volume: only a name with a node part can be on
          // another node.
          c.lookup = c.newlen > 0 && c.newname[0] == '\\' ? NewNameLookup::kAnotherNode
                                                          : NewNameLookup::kNoSuchFile;
          break;
        default:
          break;
      }
    }
    return 0;
  }
  error = sys::FILE_ALTERLIST_(filename, filenamelen, itemlist, 5, list,
                               static_cast<int16_t>(newlen), std::nullopt, &erroritem);
  SetStatus(status, 1);
  return error < sys::kFirstFailure ? 0 : error;
}

}  // namespace keymend
