#include "tools/nskfile.h"

#include "tools/commands.h"
#include "tools/help.h"
#include "tools/text.h"

namespace nskfile {
namespace {

// Every command, in the order help lists them.
const std::vector<const Command*> kCommands = {
    &kInitCommand,  &kVolumeCommand, &kCreateCommand,  &kInfoCommand,
    &kCheckCommand, &kAlterCommand,  &kDupCommand,     &kRemapCommand,
    &kPurgeCommand, &kPrintCommand,  &kHistoryCommand, &kUndoCommand,
};

const Command* Find(const std::string& name) {
  for (const Command* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

// The words of a command as the journal records them: joined by blanks,
// a word that is empty or holds a blank or a quotation mark in single
// quotes, so that the words can be told apart again.
std::string CommandLine(const std::string& name, const std::vector<std::string>& words) {
  std::string line = name;
  for (const std::string& word : words) {
    line += ' ';
    if (!word.empty() && word.find_first_of(" \t\n'\"") == std::string::npos) {
      line += word;
      continue;
    }
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// Records how the run of a command that changed a label ended, and gives
// back its exit status.
int Ended(const Node& node, int status) {
  if (node.catalog != nullptr) {
    const nsk::RunEnd end =
        node.catalog->write_failed() ? nsk::RunEnd::kWriteError : nsk::RunEnd::kFinished;
    // An end that cannot be recorded leaves the run to be read as
    // interrupted: over, as it is.
    node.catalog->EndRun(end, status);
  }
  return status;
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// What every command needs before it runs: its words read against its
// options and counted, its required options given, and the node open when
// it needs one. Returns "" or why the command cannot run.
std::string Prepare(const Command& command, const std::vector<std::string>& words, Arguments* args,
                    Node* node) {
  if (std::string bad = ParseArguments(words, command.options, args); !bad.empty()) return bad;
  const size_t count = args->positional.size();
  if (command.max_words == 0 && count > 0) {
    return "unexpected argument \"" + args->positional[0] + "\"";
  }
  if (count < static_cast<size_t>(command.min_words) ||
      count > static_cast<size_t>(command.max_words)) {
    return std::string(command.words_wanted) + ": " + WordsUsage(command);
  }
  for (const Option& option : command.options) {
    if (option.required && !args->Has(option.name)) {
      return std::string("give ") + (option.repeatable ? "at least one " : "") + "--" +
             option.name + (option.value != nullptr ? std::string(" ") + option.value : "");
    }
  }
  if (command.needs_node) return OpenNode(node, CommandLine(command.name, words));
  return "";
}

}  // namespace

int RunNskfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "nskfile: no command given (try nskfile --help)\n";
    return 1;
  }
  if (args[0] == "--version") {
    out << "nskfile " << KEYMEND_VERSION << "\n";
    return 0;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // "nskfile help COMMAND" is "nskfile COMMAND --help".
    if (args[0] == "help" && args.size() > 1) return RunNskfile({args[1], "--help"}, out, err);
    WriteToolHelp(kCommands, out);
    return 0;
  }
  const Command* command = Find(args[0]);
  if (command == nullptr) {
    // Options come after the command; one in front of it is not one we know.
    const char* what = args[0].size() > 1 && args[0][0] == '-' ? "option" : "command";
    err << "nskfile: unknown " << what << " \"" << Printable(args[0]) << "\" (try nskfile --help)\n";
    return 1;
  }
  const std::vector<std::string> words(args.begin() + 1, args.end());
  if (AsksForHelp(words)) {
    WriteCommandHelp(*command, out);
    return 0;
  }
  Arguments arguments;
  Node node;
  std::string failure = Prepare(*command, words, &arguments, &node);
  Console console{out, err};
  if (failure.empty()) {
    failure = command->run(arguments, command->needs_node ? &node : nullptr, console);
    if (failure.empty()) return Ended(node, console.status);
  }
  // The line may quote what the user typed: bytes that do not print are
  // shown, never sent to the terminal.
  err << "nskfile " << command->name << ": " << Printable(failure);
  if (failure.rfind("unknown option", 0) == 0) {
    err << " (nskfile " << command->name << " --help lists them)";
  }
  err << "\n";
  return Ended(node, command->failure_status);
}

}  // namespace nskfile
