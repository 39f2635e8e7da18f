#include "nsk/store/search.h"

#include <cstring>

#include "nsk/store/host_errors.h"
#include "nsk/store/pattern.h"

namespace nsk {

int16_t FileSearches::Start(int16_t* searchid, const char* searchname,
                            std::optional<int16_t> length, std::optional<int16_t> /*resolvelevel*/,
                            std::optional<int16_t> devicetype,
                            std::optional<int16_t> /*devicesubtype*/,
                            std::optional<int16_t> /*options*/, const char* startafter,
                            std::optional<int16_t> startafter_length) {
  if (searchid == nullptr) return err::kMissingParameter;
  if ((searchname != nullptr && !length) || (startafter != nullptr && !startafter_length)) {
    return err::kMissingParameter;
  }
  Search search;
  if (searchname != nullptr && *length != 0) {
    if (MakeFilePattern(searchname, *length, *rules_, &search.pattern, &search.node) != 0) {
      return err::kIllegalName;
    }
    if (!search.node.empty() && !MatchPart(search.node, catalog_->settings().node_name)) {
      return err::kNoSuchDevice;
    }
    // Names are handed out with the node's own name, not the pattern's.
    if (!search.node.empty()) search.node = catalog_->settings().node_name + ".";
  }
  if (devicetype && *devicetype != sys::kDeviceTypeDisk) search.finds_nothing = true;
  if (startafter != nullptr && *startafter_length != 0) {
    char full[128];
    int16_t full_length = 0;
    NameParts parts;
    if (rules_->Resolve(startafter, *startafter_length, full, sizeof full, &full_length, {},
                        nullptr, {}, nullptr, {}, nullptr, {}) != 0 ||
        SplitName(full, full_length, NameMode::kExact, &parts) != 0 || parts.volume.empty() ||
        parts.subvolume.empty() || parts.file.empty() || parts.subvolume[0] == '#') {
      return err::kIllegalName;
    }
    search.last = FileKey{parts.volume, parts.subvolume, parts.file};
  }
  if (searches_.size() >= kMaxSearches) return err::kNoControlBlock;

  int16_t id = last_id_;
  do {
    id = id >= INT16_MAX ? 1 : static_cast<int16_t>(id + 1);
  } while (searches_.count(id) != 0);
  last_id_ = id;
  searches_.emplace(id, std::move(search));
  *searchid = id;
  return err::kNone;
}

int16_t FileSearches::Next(int16_t searchid, char* name, std::optional<int16_t> maxlen,
                           int16_t* namelen, int16_t* entityinfo, std::optional<int32_t> /*tag*/) {
  auto it = searches_.find(searchid);
  if (it == searches_.end()) return err::kBadParameterValue;
  if (name != nullptr && !maxlen) return err::kMissingParameter;
  Search& s = it->second;
  if (s.finds_nothing) return err::kEndOfFile;

  for (;;) {
    if (s.next == s.page.size()) {
      if (s.exhausted) return err::kEndOfFile;
      // The page's vector and its names' storage serve every page.
      s.next = 0;
      Error e = catalog_->NextFiles(s.pattern, s.last ? &*s.last : nullptr, kPage, &s.page);
      if (!e.ok()) return e.code;
      s.exhausted = s.page.size() < static_cast<size_t>(kPage);
      if (!s.page.empty()) s.last = s.page.back();
      if (s.page.empty()) return err::kEndOfFile;
    }
    const FileKey& key = s.page[s.next];
    int16_t file_type = 0, file_code = 0;
    if (entityinfo != nullptr) {
      // Answered from the page's own rows unless they have grown old.
      Error e = catalog_->GetFileType(key, &file_type, &file_code);
      if (e.code == err::kNotFound) {  // purged since its page was read
        ++s.next;
        continue;
      }
      if (!e.ok()) return e.code;
    }
    ++s.next;
    // [node.]volume.subvolume.fileid, put together in the caller's buffer.
    const size_t size =
        s.node.size() + key.volume.size() + key.subvolume.size() + key.file.size() + 2;
    if (name != nullptr) {
      if (*maxlen < 0 || size > static_cast<size_t>(*maxlen)) return err::kBufferTooSmall;
      char* out = name;
      const auto put = [&out](const std::string& piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
      };
      put(s.node);  // "" or "\NODE." with its dot
      put(key.volume);
      *out++ = '.';
      put(key.subvolume);
      *out++ = '.';
      put(key.file);
    }
    if (namelen != nullptr) *namelen = static_cast<int16_t>(size);
    if (entityinfo != nullptr) {
      const int16_t info[5] = {sys::kDeviceTypeDisk, 0, 0, file_type, file_code};
      std::memcpy(entityinfo, info, sizeof info);
    }
    return err::kNone;
  }
}

int16_t FileSearches::Finish(int16_t searchid) {
  if (searches_.erase(searchid) == 0) return err::kBadParameterValue;
  if (searches_.empty()) catalog_->EndReading();
  return err::kNone;
}

}  // namespace nsk
