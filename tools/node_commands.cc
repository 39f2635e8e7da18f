// nskfile init and nskfile volume.
#include <algorithm>
#include <cerrno>

#include "nsk/process/command_line.h"
#include "nsk/format/names.h"
#include "tools/arguments.h"
#include "tools/commands.h"

namespace nskfile {
namespace {

void ShowNode(const nsk::Catalog& catalog, const std::vector<std::string>& volumes,
              std::ostream& out) {
  const nsk::NodeSettings& s = catalog.settings();
  out << "node       " << s.node_name << "\n";
  out << "directory  " << catalog.directory() << "\n";
  out << "os         " << nsk::FormatOsVersion(s.os_version, s.os_update) << "\n";
  out << "defaults   " << s.default_volume << "." << s.default_subvolume << "\n";
  out << "volumes   ";
  for (const std::string& v : volumes) out << " " << v;
  out << "\n";
}

// The settings of an existing node that differ from those asked for.
std::string Differences(const nsk::NodeSettings& have, const nsk::NodeSettings& asked,
                        const Arguments& args) {
  std::string diff;
  auto note = [&diff](const std::string& what, const std::string& is) {
    diff += (diff.empty() ? "" : ", ") + what + " is " + is;
  };
  if (args.Has("node") && have.node_name != asked.node_name) note("the node", have.node_name);
  if (args.Has("os") &&
      (have.os_version != asked.os_version || have.os_update != asked.os_update)) {
    note("the OS version", nsk::FormatOsVersion(have.os_version, have.os_update));
  }
  if (args.Has("defaults") && (have.default_volume != asked.default_volume ||
                               have.default_subvolume != asked.default_subvolume)) {
    note("the default", have.default_volume + "." + have.default_subvolume);
  }
  return diff;
}

std::string Init(const Arguments& args, Node* /*node*/, Console& console) {
  std::ostream& out = console.out;
  nsk::NodeSettings settings = nsk::DefaultNodeSettings();
  if (args.Has("node")) {
    const std::string name = args.Value("node");
    if (!nsk::IsNodeName(name)) {
      return "--node \"" + name + "\" is not a node name (\\ and 1 to 7 letters or digits)";
    }
    settings.node_name = nsk::UpperCase(name);
  }
  if (args.Has("os") &&
      !nsk::ParseOsVersion(args.Value("os"), &settings.os_version, &settings.os_update)) {
    return "--os \"" + args.Value("os") + "\" is not a version such as H06.29";
  }
  if (args.Has("defaults")) {
    nsk::NameDefaults defaults;
    if (std::string bad = nsk::ParseDefaultsOverride(args.Value("defaults").c_str(), &defaults);
        !bad.empty() || args.Value("defaults").empty()) {
      return "--defaults \"" + args.Value("defaults") +
             "\" is not a volume and subvolume such as $DATA.USER";
    }
    settings.default_volume = defaults.volume;
    settings.default_subvolume = defaults.subvolume;
  }

  const std::string directory = nsk::NodeDirectory();
  if (directory.empty()) return "no node directory: set NSK_ROOT (or HOME)";
  std::unique_ptr<nsk::Catalog> catalog;
  nsk::Error e = nsk::Catalog::Open(directory, nsk::CatalogOptions(), &catalog);
  bool created = false;
  if (e.code == nsk::err::kNoSuchDevice) {
    e = nsk::Catalog::Create(directory, settings, nsk::CatalogOptions(), &catalog);
    if (!e.ok()) return Describe(e, "cannot create the node in " + directory);
    created = true;
    if (settings.default_volume != "$SYSTEM" && settings.default_volume != "$DATA") {
      e = catalog->AddVolume(settings.default_volume);
      if (!e.ok() && e.code != nsk::err::kAlreadyExists) {
        return Describe(e, "cannot add volume " + settings.default_volume);
      }
    }
  } else if (!e.ok()) {
    return Describe(e, "cannot open the node in " + directory);
  } else if (std::string diff = Differences(catalog->settings(), settings, args); !diff.empty()) {
    // Settings are fixed when the node is made; say so rather than pretend.
    return "the node in " + directory + " exists already and keeps its settings: " + diff;
  }

  std::vector<std::string> volumes;
  if (e = catalog->ListVolumes(&volumes); !e.ok()) return Describe(e, "cannot list volumes");
  if (created) out << "created node " << catalog->settings().node_name << "\n";
  ShowNode(*catalog, volumes, out);
  return "";
}

std::string Volume(const Arguments& args, Node* node, Console& console) {
  std::ostream& out = console.out;
  const std::string action = args.positional[0];
  const std::vector<std::string> names(args.positional.begin() + 1, args.positional.end());

  if (action == "list") {
    if (!names.empty()) return "volume list takes no arguments";
    std::vector<std::string> volumes;
    if (nsk::Error e = node->catalog->ListVolumes(&volumes); !e.ok()) {
      return Describe(e, "cannot list volumes");
    }
    for (const std::string& v : volumes) out << v << "\n";
    return "";
  }
  if (action != "add") return "unknown volume action \"" + action + "\" (add or list)";
  if (names.empty()) return "volume add needs at least one volume name such as $DATA2";
  for (const std::string& name : names) {
    if (!nsk::IsVolumeName(name)) {
      return "\"" + name + "\" is not a volume name ($ and 1 to 7 letters or digits)";
    }
  }
  for (const std::string& name : names) {
    if (nsk::Error e = node->catalog->AddVolume(name); !e.ok()) {
      return Describe(e, "cannot add volume " + nsk::UpperCase(name));
    }
    out << "added volume " << nsk::UpperCase(name) << "\n";
  }
  return "";
}

}  // namespace

const Command kInitCommand = {
    .name = "init",
    .synopses = {"[--node \\NAME] [--os H06.29] [--defaults $VOL.SUB]"},
    .summary = "create the node, or show it",
    .details =
        "Creates the node (catalog.db in the node directory) with the volumes $SYSTEM and\n"
        "$DATA, and the default volume when it is another; shows the node if it exists.\n",
    .options = {{"node", "\\NAME",
                 "node name, 1 to 7 letters or digits (default: from the host name)"},
                {"os", "H06.29", "operating-system version the processors report"},
                {"defaults", "$VOL.SUB",
                 "default volume and subvolume of processes (default $DATA.USER)"}},
    .min_words = 0,
    .max_words = 0,
    .words_wanted = "",
    .needs_node = false,
    .failure_status = 1,
    .run = &Init,
};

const Command kVolumeCommand = {
    .name = "volume",
    .synopses = {"add $VOL ...", "list"},
    .summary = "add disk volumes, or list them",
    .details = "Adds disk volumes to the node, or lists them.\n",
    .options = {},
    .min_words = 1,
    .max_words = kAnyNumber,
    .words_wanted = "say what to do",
    .needs_node = true,
    .failure_status = 1,
    .run = &Volume,
};

}  // namespace nskfile
