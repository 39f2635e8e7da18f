/*
 * Answers file-label queries and writes over the catalog by name, and checks them against the
 * process's Guardian user and each file's security string. Every public call first goes through
 * FullName, which resolves the name into name_, and into key_ too when it is a full name of this
 * node. It keeps the last name asked in asked_, so a repeated name skips resolution.
 * GetInfoListByName and ReadAltList load the stored item bytes into stored_ and record them in a
 * small ring. AlterList checks against that record, inside the catalog's transaction, that no
 * other process changed the label. A write whose outcome is unknown sets writes_ended_, which then
 * stops every later AlterList.
 */
#include "nsk/store/labels.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "nsk/format/alt_key_list.h"

namespace nsk {
namespace {

// Item codes become indexes into the cut item list by subtracting kFirstItem. The range
// kFirstItem..kLastItem bounds the codes GetInfoListByName accepts.
constexpr int16_t kFirstItem = sys::kItemAltKeyCount;
constexpr int16_t kLastItem = sys::kItemAltFileNames;
// Reported as the physical record length of every file GetInfoByName finds.
constexpr int16_t kPhysicalRecordLength = 4096;

}  // namespace

// Splits at the first dot and upper-cases copies of both parts before checking them, so *user is
// assigned only when both parts pass. For example, "ops.bob" gives group "OPS" and name "BOB";
// text with no dot fails.
bool ParseUser(const std::string& text, User* user) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  std::string group = text.substr(0, dot), name = text.substr(dot + 1);
  for (std::string* s : {&group, &name}) {
    for (char& c : *s) {
      // ASCII letters only; other characters are left for IsLegalPart to judge.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!IsLegalPart(*s, 0, NameMode::kExact)) return false;
  }
  user->group = group;
  user->name = name;
  return true;
}

Error ProcessUser(User* user) {
  const char* text = std::getenv("NSK_USER");
  // An unset or empty variable gives a default-built User, SUPER.SUPER by its member defaults.
  if (text == nullptr || *text == 0) {
    *user = User{};
    return Ok();
  }
  // ParseUser leaves *user as it was on failure, so the caller's value survives the error.
  if (!ParseUser(text, user)) {
    return Fail(err::kBadParameterValue,
                std::string("NSK_USER must be GROUP.USER, not \"") + text + "\"");
  }
  return Ok();
}

bool MayAccess(const User& user, const std::string& owner, const std::string& security,
               Access access) {
  // Checked before the owner and security are parsed, so even unreadable strings grant the super
  // user.
  if (user.IsSuper()) return true;
  User file_owner;
  // One character per Access value, indexed by the enum's number. For example, security "AGO-"
  // asked for kWrite (1) reads 'G'.
  if (security.size() != 4 || !ParseUser(owner, &file_owner)) return false;
  switch (security[static_cast<int>(access)]) {
    case 'A':
      return true;
    case 'G':
      return user.group == file_owner.group;
    case 'O':
      return user.group == file_owner.group && user.name == file_owner.name;
    // '-' and any other character deny every user except the super user.
    default:
      return false;
  }
}

int16_t Labels::FullName(const char* filename, int16_t length) {
  if (filename == nullptr) return err::kMissingParameter;
  // The file's type, then its label: the same name twice in a row.
  if (length > 0 && !asked_.empty() &&
      std::string_view(filename, static_cast<size_t>(length)) == asked_) {
    return err::kNone;
  }
  // Cleared first so that a failed resolution leaves no stale cache. keyed_ goes false so that
  // catalog lookups use name_ unless the keyed path below sets it again.
  asked_.clear();
  keyed_ = false;
  // The name a search has just handed out is already in full form.
  if (length > 0 && catalog_->IsNameJustFound(std::string_view(filename, length))) {
    // Not taken apart, so keyed_ stays false and lookups go by name_.
    name_.assign(filename, static_cast<size_t>(length));
    asked_ = name_;
    return err::kNone;
  }
  // A full name of this node: resolving gives it back as it is, in upper
  // case, and it holds no wild card. It is taken apart once, here, and the
  // catalog is asked by key (a dry run asks so for every new name).
  const std::string_view given(filename, length > 0 ? static_cast<size_t>(length) : 0);
  FullNameView parts;
  if (!given.empty() && ViewFullFileName(given, &parts) &&
      (parts.node.empty() || SameIgnoringCase(parts.node, catalog_->settings().node_name))) {
    AssignUpperCase(given, &name_);
    // Takes the part at the same offset and length in name_, the upper-case copy, so key_ holds
    // the upper-case parts that were resolved.
    const auto in_name = [this, given](std::string_view part) {
      return std::string_view(name_).substr(static_cast<size_t>(part.data() - given.data()),
                                            part.size());
    };
    key_.volume.assign(in_name(parts.volume));
    key_.subvolume.assign(in_name(parts.subvolume));
    key_.file.assign(in_name(parts.file));
    keyed_ = true;
    asked_.assign(given);
    return err::kNone;
  }
  // Any other name is completed by the name rules. A nonzero result, or a wild card in the
  // completed name, is reported as an illegal name.
  char full[64];
  int16_t full_length = 0;
  if (rules_->Resolve(filename, length, full, sizeof full, &full_length, {}, nullptr, {}, nullptr,
                      {}, nullptr, {}) != 0) {
    return err::kIllegalName;
  }
  for (int16_t i = 0; i < full_length; ++i) {
    if (IsWildCard(full[i])) return err::kIllegalName;
  }
  name_.assign(full, full_length);
  // With length 0 or less asked_ stays empty, so the next call resolves again.
  if (length > 0) asked_.assign(filename, static_cast<size_t>(length));
  return err::kNone;
}

int16_t Labels::GetInfoByName(const char* filename, int16_t length, int16_t* typeinfo,
                              int16_t* physical_recordlen, std::optional<int16_t> /*options*/,
                              std::optional<int32_t> /*timeout*/) {
  if (typeinfo == nullptr) return err::kMissingParameter;
  if (int16_t e = FullName(filename, length)) return e;
  int16_t file_type = 0, file_code = 0;
  // A keyed name is looked up by its parts and any other by its full text.
  if (Error e = keyed_ ? catalog_->GetFileType(key_, &file_type, &file_code)
                       : catalog_->GetFileType(name_, &file_type, &file_code);
      !e.ok()) {
    return e.code;
  }
  // Built and copied only after the lookup succeeds, so typeinfo is untouched on any error.
  const int16_t info[5] = {sys::kDeviceTypeDisk, 0, 0, file_type, file_code};
  std::memcpy(typeinfo, info, sizeof info);
  if (physical_recordlen != nullptr) *physical_recordlen = kPhysicalRecordLength;
  return err::kNone;
}

int16_t Labels::GetInfoListByName(const char* filename, int16_t length, const int16_t* itemlist,
                                  int16_t numberitems, int16_t* result, int16_t result_max,
                                  int16_t* result_length, int16_t* error_item) {
  // Records the index of the offending item, when the caller asked for it, and passes the error
  // through.
  auto fail = [error_item](int16_t error, int index) {
    if (error_item != nullptr) *error_item = static_cast<int16_t>(index);
    return error;
  };
  if (numberitems < 0) return fail(err::kBadParameterValue, 0);
  if (numberitems > 0 && (itemlist == nullptr || result == nullptr)) {
    return err::kMissingParameter;
  }
  // Every code is checked before any lookup, so a bad list costs no catalog access.
  for (int i = 0; i < numberitems; ++i) {
    if (itemlist[i] < kFirstItem || itemlist[i] > kLastItem) {
      return fail(err::kBadParameterValue, i);
    }
  }
  if (int16_t e = FullName(filename, length)) return e;
  if (Error e = catalog_->GetAltList(name_, &stored_); !e.ok()) return e.code;
  // Remembered so that a later AlterList on this name can detect another process's change.
  Remember(name_, stored_);

  const AltKeyItems items = CutAltKeyItems(stored_);
  // The first pass only sums sizes and fails before anything is written. For example, with
  // result_max 10 and values of 4 and 8 bytes, the size reaches 12 at index 1, so error_item is 1
  // and result stays untouched.
  size_t size = 0;
  for (int i = 0; i < numberitems; ++i) {
    size += items.value[itemlist[i] - kFirstItem].size();
    if (result_max < 0 || size > static_cast<size_t>(result_max)) {
      return fail(err::kBufferTooSmall, i);
    }
  }
  // Values are packed back to back as bytes, with no separators, in the order itemlist asks for
  // them.
  char* out = reinterpret_cast<char*>(result);
  for (int i = 0; i < numberitems; ++i) {
    const std::string_view value = items.value[itemlist[i] - kFirstItem];
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    out += value.size();
  }
  if (result_length != nullptr) *result_length = static_cast<int16_t>(size);
  return err::kNone;
}

int16_t Labels::ReadAltList(const char* filename, int16_t length, std::string* altlist) {
  if (altlist == nullptr) return err::kMissingParameter;
  if (int16_t e = FullName(filename, length)) return e;
  if (Error e = catalog_->GetAltList(name_, &stored_); !e.ok()) return e.code;
  Remember(name_, stored_);
  *altlist = stored_;
  return err::kNone;
}

int16_t Labels::AlterList(const char* filename, int16_t length, const int16_t* itemlist,
                          int16_t numberitems, const int16_t* values, int16_t valueslen,
                          std::optional<int16_t> /*partonly*/, int16_t* error_item) {
  // A write whose outcome is unknown must not be followed by others, as if
  // the store were sound; nor would a write after it show which it was.
  if (writes_ended_ != err::kNone) return writes_ended_;
  int16_t item = 0;
  auto fail = [error_item, &item](int16_t error) {
    if (error_item != nullptr) *error_item = item;
    return error;
  };
  if (itemlist == nullptr || (values == nullptr && valueslen > 0)) return err::kMissingParameter;
  // Requires itemlist[i] to equal kFirstItem + i for i from 0 to 4; item holds the index of the
  // first mismatch.
  for (item = 0; item < 5; ++item) {
    if (item >= numberitems || itemlist[item] != kFirstItem + item) {
      return fail(err::kBadParameterValue);
    }
  }
  // Six or more codes are reported with error_item 5.
  item = 5;
  if (numberitems != 5) return fail(err::kBadParameterValue);
  // Reset so that a negative valueslen reports index 0.
  item = 0;
  if (valueslen < 0) return fail(err::kBadParameterValue);
  const std::string list =
      valueslen > 0 ? std::string(reinterpret_cast<const char*>(values), valueslen) : "";
  // Sets item to the index that CheckAltKeyListForWrite finds at fault.
  if (int16_t e = CheckAltKeyListForWrite(list, &item)) return fail(e);

  // Resolved only after all argument checks pass.
  if (int16_t e = FullName(filename, length)) return e;
  const User& user = user_;
  // No lost update: when this process read the label last, the write goes
  // on only if the label is still what it read, compared inside the write's
  // own transaction.
  Read* known = Remembered(name_);
  // With no remembered read, expected is null and the callback skips the lost-update check.
  const std::string* expected = known != nullptr ? &known->altlist : nullptr;
  Error e =
      catalog_->ReplaceAltList(name_, list, [&user, expected](const FileEntry& stored) -> int16_t {
        // Checked before access, so a changed label reports kLocked even to a user without write
        // access.
        if (expected != nullptr && stored.altlist != *expected) return err::kLocked;
        return MayAccess(user, stored.owner, stored.security, Access::kWrite) ? err::kNone
                                                                              : err::kSecurity;
      });
  // What this process wrote is now what it last knew of the label.
  if (e.ok() && known != nullptr) known->altlist = list;
  if (e.outcome_unknown) {
    // From here on writes_ended_ is nonzero, and AlterList returns it before touching the store.
    unknown_outcome_ = name_;
    writes_ended_ = e.code;
  }
  return e.code;
}

void Labels::Remember(const std::string& name, const std::string& altlist) {
  // Overwrites the oldest slot once the ring is full; assign reuses each string's storage. Reading
  // the same name again adds a new slot rather than updating the old one.
  Read& slot = reads_[next_read_];
  slot.name.assign(name);
  slot.altlist.assign(altlist);
  next_read_ = (next_read_ + 1) % kRememberedReads;
  if (reads_held_ < kRememberedReads) ++reads_held_;
}

Labels::Read* Labels::Remembered(const std::string& name) {
  // Walks back from the newest slot; adding kRememberedReads keeps the unsigned index from
  // wrapping. For example, with next_read_ 0 and 64 slots held, k = 1 gives slot 63.
  for (size_t k = 1; k <= reads_held_; ++k) {
    Read& read = reads_[(next_read_ + kRememberedReads - k) % kRememberedReads];
    if (read.name == name) return &read;
  }
  return nullptr;
}

}  // namespace nsk
