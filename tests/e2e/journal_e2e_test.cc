// The trail and the way back, through the real binaries: a restore, a
// repair, what `nskfile history` says of it, and `nskfile undo`.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/node_test.h"

namespace keymend {
namespace {

using ::keymend::testing::CommandResult;
using ::keymend::testing::Lines;
using ::keymend::testing::NodeTest;

// Fixture that each test starts from: a node where `nskfile dup` copied three head files from $OLD
// to $NEW, the journal emptied of those setup runs, and then one keymend repair run over
// $NEW.SALES. It keeps the labels from before and after the repair, and the repair's run id, so
// that tests can compare against them.
class JournalE2eTest : public NodeTest {
 protected:
  JournalE2eTest() {
    Nsk({"init", "--node", "\\DEMO"});
    Nsk({"volume", "add", "$OLD", "$NEW"});
    // A head file with two alternate-key files, one with one, and a file
    // whose alternate-key file already sits where the repair puts it.
    Nsk({"create", "$OLD.SALES.ORDERS", "--altfile", "$OLD.SALES.ORDALT1", "--altfile",
         "$OLD.SALES.ORDALT2"});
    // CUST has one alternate-key file, so its single entry is moved.
    Nsk({"create", "$OLD.SALES.CUST", "--altfile", "$OLD.SALES.CUSTALT"});
    // PARTS already names $NEW.SALES.PARTALT, the place the repair would move it to, so the repair
    // leaves it unchanged. That is why history and undo report 2 files, not 3.
    Nsk({"create", "$OLD.SALES.PARTS", "--altfile", "$NEW.SALES.PARTALT"});
    // The copies on $NEW keep labels that name alternate-key files on $OLD, which is what the
    // repair then moves. The $OLD originals are never repaired.
    Nsk({"dup", "$OLD.*.*", "$NEW.*.*"});
    // The runs that made the node are not what these tests look at.
    Nsk({"history", "--forget-before", "9999-12-31"});
    // This is taken after the journal was emptied and before the repair, so it holds the labels
    // that a full undo must give back.
    restored_ = Labels();
    // The undo test compares this text to check that the stored bytes come back exactly, not only
    // the decoded names.
    raw_restored_ = RawLabels();
    // The template selects every file in $NEW.SALES, and the default part moves each entry into
    // $NEW.SALES.
    const CommandResult repair = Keymend({"$NEW.SALES.*,$NEW.SALES"});
    EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
    repaired_ = Labels();
    // The setup runs were forgotten just before, so the newest run here is the repair.
    run_ = NewestRun();
  }

  // The newest run of the journal, "" when there is none.
  std::string NewestRun() {
    // On an empty runs table, max() gives NULL and the query prints an empty line, so the trimmed
    // result is "". The trailing newline is stripped so the id can be spliced into expected
    // messages.
    std::string id = Sql("SELECT max(id) FROM runs;");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }

  // Items 100 to 104 of every file, as stored, in hexadecimal.
  std::string RawLabels() {
    // The rows are ordered by volume, subvolume and file id, so two calls give equal strings
    // exactly when every file's stored alternate list is the same. hex() keeps any byte difference
    // visible.
    return Sql("SELECT volume, subvolume, fileid, hex(altlist) FROM files ORDER BY 1, 2, 3;");
  }

  // Runs nskfile with args and splits its output into lines.
  std::vector<std::string> Out(const std::vector<std::string>& args) {
    return Lines(Nsk(args).out);
  }

  // Maps from file name to label, as Labels() returns them. They are taken after the restore and
  // after the repair.
  std::map<std::string, std::string> restored_, repaired_;
  std::string raw_restored_;
  std::string run_;  // the repair's
};

// Only CUST and ORDERS appear, sorted by name, each with its old and new alternate-key names;
// PARTS was unchanged. Run ids are unknown in advance, so lines are checked by prefix and by their
// fixed tail.
TEST_F(JournalE2eTest, HistoryListsExactlyTheChangedFilesWithOldAndNewNames) {
  EXPECT_EQ(Out({"history", "--run", "last"}),
            (std::vector<std::string>{
                "$NEW.SALES.CUST: $OLD.SALES.CUSTALT -> $NEW.SALES.CUSTALT",
                "$NEW.SALES.ORDERS: $OLD.SALES.ORDALT1, $OLD.SALES.ORDALT2 -> "
                "$NEW.SALES.ORDALT1, $NEW.SALES.ORDALT2",
            }));
  // Plain history lists one line per run, and the fixture left exactly one.
  const std::vector<std::string> runs = Out({"history"});
  ASSERT_EQ(runs.size(), 1u);
  // The line starts with the run id, two blanks and the timestamp, whose first digits are "20".
  EXPECT_EQ(runs[0].rfind("run " + run_ + "  20", 0), 0u) << runs[0];
  // Everything after the timestamp's closing "Z" is fixed: user, program, number of files changed,
  // state, and the command line as given.
  EXPECT_EQ(runs[0].substr(runs[0].find("Z  ")),
            "Z  SUPER.SUPER  keymend  2 files  finished  keymend $NEW.SALES.*,$NEW.SALES");

  // The lower-case template still matches $NEW.SALES.CUST, so matching ignores case. "c*" leaves
  // ORDERS out, which is why the output has one line.
  const std::vector<std::string> json = Out({"history", "--run", run_, "--json", "$new.sales.c*"});
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0].rfind("{\"run\":" + run_ + ",\"time\":\"20", 0), 0u) << json[0];
  EXPECT_NE(json[0].find("\",\"user\":\"SUPER.SUPER\",\"program\":\"keymend\","
                         "\"name\":\"$NEW.SALES.CUST\",\"before\":[\"$OLD.SALES.CUSTALT\"],"
                         "\"after\":[\"$NEW.SALES.CUSTALT\"]}"),
            std::string::npos)
      << json[0];
  // A file the run did not change has no entries.
  EXPECT_EQ(Out({"history", "$NEW.SALES.PARTS"}), std::vector<std::string>{});

  // A run id that the journal does not hold is an error: exit 1, with one line on stderr.
  const CommandResult unknown = Nsk({"history", "--run", "9"}, false);
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_EQ(unknown.err, "nskfile history: the journal holds no run 9\n");
}

// Undo restores the exact stored bytes. The undo is itself journaled as a new run, undoing that
// run repairs again, and afterwards `undo last` finds nothing left to take.
TEST_F(JournalE2eTest, UndoGivesBackTheLabelsByteForByteAndCanBeUndone) {
  const CommandResult look = Nsk({"undo", "last", "--listonly"});
  const std::vector<std::string> look_lines = Lines(look.out);
  ASSERT_FALSE(look_lines.empty()) << look.err;
  // The last line of the --listonly plan gives the run and its count. 2 is CUST and ORDERS.
  EXPECT_EQ(look_lines.back(), "run " + run_ + ": 2 files to be restored");
  EXPECT_EQ(Labels(), repaired_) << "--listonly wrote";
  // A dry run must not add a run to the journal; the count stays at the fixture's single run.
  EXPECT_EQ(Out({"history"}).size(), 1u) << "--listonly journaled";

  const CommandResult undo = Nsk({"undo", "last"});
  EXPECT_EQ(undo.err, "");
  const std::vector<std::string> undo_lines = Lines(undo.out);
  ASSERT_FALSE(undo_lines.empty());
  // The undo's own run is now the newest one.
  const std::string undo_run = NewestRun();
  EXPECT_EQ(undo_lines.back(), "run " + run_ + " undone: 2 files restored as run " + undo_run);
  // The undo is checked twice: on the decoded labels and on the raw stored bytes.
  EXPECT_EQ(Labels(), restored_);
  EXPECT_EQ(RawLabels(), raw_restored_);

  // The undo is a run of its own that says what it undid, and undoing it
  // repairs again.
  const std::vector<std::string> runs = Out({"history"});
  ASSERT_EQ(runs.size(), 2u);
  // The second run's line names nskfile as the program, says which run it undoes, and repeats the
  // command.
  EXPECT_NE(
      runs[1].find("  nskfile  2 files  finished  undoes run " + run_ + "  nskfile undo last"),
      std::string::npos)
      << runs[1];
  // Undoing the undo puts the repair's labels back.
  Nsk({"undo", undo_run});
  EXPECT_EQ(Labels(), repaired_);
  // The repair is undone by now, and so is its undo: undo last takes neither.
  const CommandResult last = Nsk({"undo", "last"}, false);
  EXPECT_EQ(last.exit_status, 1);
  EXPECT_EQ(last.err,
            "nskfile undo: the journal holds no run that has ended and is neither an undo nor "
            "undone\n");
}

// Undo checks each file against the run before writing it. A file changed later is refused and
// named, while the other files of the run are still restored.
TEST_F(JournalE2eTest, AFileChangedSinceTheRunIsLeftAlone) {
  // Someone moves CUST's name again after the repair.
  ASSERT_EQ(Keymend({"$NEW.SALES.CUST,$OTHER.PLACE"}).exit_status, 0);
  const std::map<std::string, std::string> now = Labels();

  const CommandResult undo = Nsk({"undo", run_}, false);
  EXPECT_EQ(undo.exit_status, 1);
  // Only CUST is refused; the whole command still exits 1.
  EXPECT_EQ(undo.err, "nskfile undo: $NEW.SALES.CUST: changed since run " + run_ + "\n");
  std::map<std::string, std::string> labels = Labels();
  // CUST keeps its newer label, but ORDERS was restored, so the refusal covers only the changed
  // file.
  EXPECT_EQ(labels["$NEW.SALES.CUST"], now.at("$NEW.SALES.CUST"));
  EXPECT_EQ(labels["$NEW.SALES.ORDERS"], restored_.at("$NEW.SALES.ORDERS"));

  // A purged file is named as well.
  Nsk({"undo", NewestRun()});  // puts ORDERS back as the repair left it
  // ORDERS now holds the repair's label again, and purging it leaves the repair with a file that
  // is gone.
  Nsk({"purge", "$NEW.SALES.ORDERS"});
  // find is used here, not an exact match, because CUST is still changed and may add its own line
  // to stderr.
  const CommandResult gone = Nsk({"undo", run_}, false);
  EXPECT_EQ(gone.exit_status, 1);
  EXPECT_NE(gone.err.find("nskfile undo: $NEW.SALES.ORDERS: purged since run " + run_ + "\n"),
            std::string::npos)
      << gone.err;
}

// Undo checks each file's security for the user who runs it. A file that user may not write is
// refused with error 48, and its label stays as the repair left it.
TEST_F(JournalE2eTest, UndoNeedsWriteAccess) {
  Nsk({"create", "$NEW.SALES.LOCKED", "--altfile", "$OLD.SALES.X", "--owner", "SALES.JOE",
       "--secure", "AOAA"});
  // The repair runs as the default user and succeeds, so the journal's last run is this one.
  ASSERT_EQ(Keymend({"$NEW.SALES.LOCKED,$NEW.SALES"}).exit_status, 0);
  const std::map<std::string, std::string> repaired = Labels();
  // Commands after this point run as a different user from the file's owner.
  env_["NSK_USER"] = "SALES.ANN";
  const CommandResult undo = Nsk({"undo", "last"}, false);
  EXPECT_EQ(undo.exit_status, 1);
  EXPECT_EQ(undo.err,
            "nskfile undo: $NEW.SALES.LOCKED: user SALES.ANN may not write it (error 48)\n");
  EXPECT_EQ(Labels(), repaired);
}

// --forget-before accepts only real calendar days and UTC times. Bad input changes nothing, and
// the flag combines with --listonly only. Forgetting is by the age of a run's last change, and an
// empty journal leaves undo nothing to do.
TEST_F(JournalE2eTest, ForgettingOldRuns) {
  // Only days and times of the calendar, in UTC.
  const char* const bad[] = {"yesterday",
                             "2026-1-1",
                             "2026-13-45",
                             "9999-99-99",
                             "2026-02-30",
                             "2026-02-29",
                             "1900-02-29",
                             "2026-00-10",
                             "2026-04-31",
                             "2026-01-00",
                             "0000-01-01",
                             "T99:99:99Z",
                             "2026-01-01T99:99:99Z",
                             "2026-01-01T24:00:00Z",
                             "2026-01-01T23:60:00Z",
                             "2026-01-01T23:59:60Z",
                             "2026-01-01T23:59:59",
                             "2026-01-01 23:59:59Z"};
  // A snapshot of every run and every stored before-image, so it can be shown afterwards that no
  // rejected date deleted anything.
  const std::string journal = Sql("SELECT * FROM runs; SELECT hex(before) FROM journal;");
  for (const char* date : bad) {
    SCOPED_TRACE(date);
    // Among the rejected values, 2026-02-29 and 1900-02-29 are not leap days, and hour 24, minute
    // 60 and second 60 are out of range. A time without its trailing Z, or with a blank instead of
    // T, is refused too.
    const CommandResult r = Nsk({"history", "--forget-before", date}, false);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "nskfile history: \"" + std::string(date) +
                         "\" is no day or time of the calendar: give YYYY-MM-DD or "
                         "YYYY-MM-DDTHH:MM:SSZ (UTC)\n");
    // A refused date prints nothing on stdout.
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Sql("SELECT * FROM runs; SELECT hex(before) FROM journal;"), journal);
  // 2024 and 2000 are leap years (2000 because it divides by 400). --listonly keeps these checks
  // from forgetting the run.
  for (const char* date : {"2024-02-29", "2000-02-29", "2026-12-31T23:59:59Z"}) {
    EXPECT_EQ(Nsk({"history", "--forget-before", date, "--listonly"}).exit_status, 0) << date;
  }
  // The two combinations that history refuses, each with its exact message.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } misused[] = {
      {{"history", "--listonly"}, "nskfile history: --listonly goes with --forget-before\n"},
      {{"history", "--forget-before", "2026-01-01", "--run", "last"},
       "nskfile history: --forget-before goes alone, or with --listonly\n"},
  };
  for (const auto& m : misused) {
    const CommandResult r = Nsk(m.args, false);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, m.err);
  }

  // The only run is newer than 2000-01-01, so nothing is forgotten, and counts of 0 are still
  // printed.
  EXPECT_EQ(Out({"history", "--forget-before", "2000-01-01"}),
            std::vector<std::string>{
                "forgot 0 runs (0 changes) whose last change is older than 2000-01-01"});
  // --listonly names the runs it would forget, and forgets nothing.
  const std::vector<std::string> runs = Out({"history"});
  // --listonly prints the history line of each run it would forget, then a summary. Here that
  // covers the single run and its 2 changes.
  std::vector<std::string> look = runs;
  look.push_back("would forget 1 run (2 changes) whose last change is older than 9999-12-31");
  EXPECT_EQ(Out({"history", "--forget-before", "9999-12-31", "--listonly"}), look);
  EXPECT_EQ(Out({"history"}), runs);
  // A full time works as well as a day; the run's last change is older than this time.
  EXPECT_EQ(Out({"history", "--forget-before", "9999-12-31T00:00:00Z"}),
            std::vector<std::string>{
                "forgot 1 run (2 changes) whose last change is older than 9999-12-31T00:00:00Z"});
  EXPECT_EQ(Out({"history"}), std::vector<std::string>{});
  // With the journal empty, undo fails with a message that differs from the one for a journal
  // whose runs are all taken.
  const CommandResult undo = Nsk({"undo", "last"}, false);
  EXPECT_EQ(undo.exit_status, 1);
  EXPECT_EQ(undo.err, "nskfile undo: the journal holds no run\n");
}

// A row of the journal that was edited, or does not hold together, is not
// believed: undo refuses that file with a line saying why, writes nothing to
// it, and --listonly says exactly the same.
TEST_F(JournalE2eTest, UndoRefusesARowThatDoesNotHoldTogether) {
  // Each case edits a fresh copy of the repaired catalog, so the edits do not pile up.
  SaveCatalog("repaired.db");
  const std::string in_run =
      "UPDATE journal SET %s WHERE run = " + run_ + " AND file = '$NEW.SALES.CUST';";
  // Builds the UPDATE by putting the given SET clause in place of the "%s" in in_run.
  auto edit = [&](const std::string& set) {
    std::string sql = in_run;
    sql.replace(sql.find("%s"), 2, set);
    return sql;
  };
  // Each case gives a label, the edit, the file expected to be refused, and the reason expected
  // after the file name.
  const struct {
    const char* what;
    std::string sql;
    const char* file;  // refused
    std::string why;
  } cases[] = {
      {"a before that is no label", edit("before = X'FFFF0000'"), "$NEW.SALES.CUST",
       "its label before run " + run_ +
           " is not one the platform writes (error 21 at item 100: the key count is -1)"},
      {"a before with a name the platform refuses", edit("before = X'000001000300412E42'"),
       "$NEW.SALES.CUST",
       "its label before run " + run_ + " is not one the platform writes (error 21 at item 104)"},
      {"its file edited to another head file of the run", edit("file = '$NEW.SALES.ORDERS'"),
       "$NEW.SALES.ORDERS", "its entries in run " + run_ + " do not follow one another"},
      {"its file edited to a head file the run did not change", edit("file = '$NEW.SALES.PARTS'"),
       "$NEW.SALES.PARTS", "changed since run " + run_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The catalog is reset to its saved copy for each case, and the journal row is then edited.
    RestoreCatalog("repaired.db");
    Sql(c.sql);
    const std::map<std::string, std::string> before = Labels();
    const std::string line = "nskfile undo: " + std::string(c.file) + ": " + c.why + "\n";
    // --listonly must fail in the same way as the real undo, with the same single line.
    const CommandResult look = Nsk({"undo", run_, "--listonly"}, false);
    EXPECT_EQ(look.exit_status, 1);
    EXPECT_EQ(look.err, line);
    EXPECT_EQ(Labels(), before);
    // The real undo must print that same line and leave the refused file untouched.
    const CommandResult undo = Nsk({"undo", run_}, false);
    EXPECT_EQ(undo.exit_status, 1);
    EXPECT_EQ(undo.err, line);
    std::map<std::string, std::string> labels = Labels();
    EXPECT_EQ(labels[c.file], before.at(c.file)) << "the refused file was written";
    // What --listonly said it would restore, the undo restored.
    for (const std::string& shown : Lines(look.out)) {
      const size_t colon = shown.find(": to be restored");
      if (colon == std::string::npos) continue;
      const std::string file = shown.substr(0, colon);
      EXPECT_EQ(labels[file], restored_.at(file)) << file;
    }
  }
}

// Every way a label comes or goes is in the journal: created with a file
// (create, dup), changed, purged with its file. undo puts back changes of
// labels only, and says so of the others.
TEST_F(JournalE2eTest, CreatePurgeAndDupOfALabelAreJournaled) {
  // A file without alternate-key entries gets no journal entry, so the newest run is still the
  // repair.
  Nsk({"create", "$NEW.SALES.EMPTY"});  // no label: no run
  EXPECT_EQ(NewestRun(), run_);
  Nsk({"create", "$NEW.SALES.NEWONE", "--altfile", "$NEW.SALES.ALTX"});
  const std::string created = NewestRun();
  // The copy gets the same label, still naming $NEW.SALES.ALTX, and is journaled as created under
  // its own name.
  Nsk({"dup", "$NEW.SALES.NEWONE", "$OLD.SALES.*"});
  const std::string copied = NewestRun();
  Nsk({"purge", "$NEW.SALES.NEWONE"});
  const std::string purged = NewestRun();
  EXPECT_EQ(Out({"history", "--run", created}),
            std::vector<std::string>{"$NEW.SALES.NEWONE: created with $NEW.SALES.ALTX"});
  EXPECT_EQ(Out({"history", "--run", copied}),
            std::vector<std::string>{"$OLD.SALES.NEWONE: created with $NEW.SALES.ALTX"});
  EXPECT_EQ(Out({"history", "--run", purged}),
            std::vector<std::string>{"$NEW.SALES.NEWONE: purged with $NEW.SALES.ALTX"});
  // In JSON a purge shows as change "purge", with its label in before and an empty after.
  const std::vector<std::string> json = Out({"history", "--run", purged, "--json"});
  ASSERT_EQ(json.size(), 1u);
  EXPECT_NE(json[0].find(",\"name\":\"$NEW.SALES.NEWONE\",\"change\":\"purge\","
                         "\"before\":[\"$NEW.SALES.ALTX\"],\"after\":[]}"),
            std::string::npos)
      << json[0];
  // The file's entries stay in the history after the file is purged.
  EXPECT_NE(Out({"history", "$NEW.SALES.NEWONE"}).size(), 0u);

  const std::map<std::string, std::string> labels = Labels();
  for (const auto& [run, why] :
       {std::pair{created, "created by run " + created + ": undo purges no file"},
        std::pair{purged, "purged by run " + purged + ": undo re-creates no file"}}) {
    const CommandResult undo = Nsk({"undo", run}, false);
    EXPECT_EQ(undo.exit_status, 1);
    EXPECT_EQ(undo.err, "nskfile undo: $NEW.SALES.NEWONE: " + why + "\n");
  }
  EXPECT_EQ(Labels(), labels);
}

}  // namespace
}  // namespace keymend
