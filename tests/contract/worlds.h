// The worlds the seam's contract suite runs in: one process on a node,
// set up in the same words for each implementation of the seam. A case
// adds files with their labels and access rights, has another process
// change a label, and looks at what is stored, without knowing which
// implementation answers it.
//
// Each world has:
//   kName                             the name of its half of the suite
//   SetUp()                           makes the node and the process
//   Add(file)                         a file of the node
//   ChangeLabelElsewhere(name, list)  another process writes the label
//   StoredLabel(name)                 the label as stored, seen from outside
//   guardian()                        the implementation, to install
#ifndef KEYMEND_TESTS_CONTRACT_WORLDS_H_
#define KEYMEND_TESTS_CONTRACT_WORLDS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nsk/format/names.h"
#include "nsk/process/platform.h"
#include "nsk/store/catalog.h"
#include "sys/guardian.h"
#include "tests/support/fake_guardian.h"
#include "tests/support/run_command.h"

namespace keymend::contract {

inline const nsk::NameDefaults kDefaults{"\\NODE", "$DATA", "USER"};
inline constexpr int16_t kOsVersion = static_cast<int16_t>((('J' + 10) << 8) | 6);
inline constexpr int16_t kOsUpdate = 15;

// A file of the world. A file that is not `writable` may be read but not
// written by the world's process.
struct WorldFile {
  std::string name;  // full, upper case, without node
  int16_t type = sys::file_type::kKeySequenced;
  std::string label;  // items 100 to 104 as stored
  bool writable = true;
};

class FakeWorld {
 public:
  static constexpr char kName[] = "Fake";

  void SetUp() {
    fake_.defaults = kDefaults;
    fake_.node_name = kDefaults.node;
    fake_.os_version_word = kOsVersion;
    fake_.os_update_word = kOsUpdate;
  }
  void Add(const WorldFile& file) {
    fake_.files[file.name] = {file.type, 0, {file.label.begin(), file.label.end()}};
    if (!file.writable) fake_.read_only.insert(file.name);
    // The fake's search is a script: every name of the node, in order.
    names_.insert(file.name);
    fake_.search_names.assign(names_.begin(), names_.end());
  }
  // Another process writes the label.
  void ChangeLabelElsewhere(const std::string& name, const std::string& label) {
    fake_.files[name].altlist.assign(label.begin(), label.end());
  }
  std::string StoredLabel(const std::string& name) {
    const std::vector<uint8_t>& bytes = fake_.files[name].altlist;
    return std::string(bytes.begin(), bytes.end());
  }
  sys::Guardian* guardian() { return &fake_; }

 private:
  testing::FakeGuardian fake_;
  std::set<std::string> names_;
};

class PlatformWorld {
 public:
  static constexpr char kName[] = "Platform";

  void SetUp() {
    nsk::NodeSettings settings;
    settings.node_name = kDefaults.node;
    settings.os_version = kOsVersion;
    settings.os_update = kOsUpdate;
    const std::string node = dir_.path() + "/node";
    nsk::Error e = nsk::Catalog::Create(node, settings, nsk::CatalogOptions(), &catalog_);
    ASSERT_TRUE(e.ok()) << e.message;
    // Another process's connection to the same node.
    e = nsk::Catalog::Open(node, nsk::CatalogOptions(), &elsewhere_);
    ASSERT_TRUE(e.ok()) << e.message;
    nsk::ProcessSettings process;
    process.defaults = kDefaults;
    process.user = {"SALES", "ANN"};  // not the super user: security applies
    platform_ = std::make_unique<nsk::Platform>(catalog_.get(), std::move(process));
  }
  void Add(const WorldFile& file) {
    const std::string volume = file.name.substr(0, file.name.find('.'));
    bool exists = false;
    ASSERT_TRUE(catalog_->VolumeExists(volume, &exists).ok());
    if (!exists) {
      ASSERT_TRUE(catalog_->AddVolume(volume).ok()) << volume;
    }
    nsk::FileEntry entry;
    entry.name = file.name;
    entry.file_type = file.type;
    entry.altlist = file.label;
    // Write access for the owner only, and the owner is someone else.
    entry.owner = file.writable ? "SALES.ANN" : "SALES.JOE";
    entry.security = file.writable ? "AAAA" : "AOAA";
    const nsk::Error e = catalog_->CreateFile(entry);
    ASSERT_TRUE(e.ok()) << file.name << ": " << e.message;
  }
  void ChangeLabelElsewhere(const std::string& name, const std::string& label) {
    const nsk::Error e =
        elsewhere_->ReplaceAltList(name, label, [](const nsk::FileEntry&) -> int16_t { return 0; });
    ASSERT_TRUE(e.ok()) << e.message;
  }
  std::string StoredLabel(const std::string& name) {
    nsk::FileEntry entry;
    const nsk::Error e = elsewhere_->GetFile(name, &entry);
    EXPECT_TRUE(e.ok()) << name << ": " << e.message;
    return entry.altlist;
  }
  sys::Guardian* guardian() { return platform_.get(); }

 private:
  testing::ScopedTempDir dir_;
  std::unique_ptr<nsk::Catalog> catalog_;
  std::unique_ptr<nsk::Catalog> elsewhere_;
  std::unique_ptr<nsk::Platform> platform_;
};

}  // namespace keymend::contract

#endif  // KEYMEND_TESTS_CONTRACT_WORLDS_H_
