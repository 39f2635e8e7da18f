// The journal: which process changed which file's alternate-key items when,
// what they held before and after, and the life of each such process. It
// lives in two tables of the catalog (catalog_schema.h):
//
//   runs     one row per process that changed a label: when it began, the
//            Guardian user, the program and its command line, its process
//            (host_process.h), how it ended, and for an undo the run it
//            undoes. Ids are never used twice.
//   journal  one row per change, keyed by its run and its number in the
//            run (1, 2, ...): the time, the file's name as text (the
//            trail outlives a purge), the kind (a label changed, or came or
//            went with its file), items 100 to 104 before and after.
//
// How a change is recorded: the catalog calls Record() inside the write's
// own transaction, once per entry, so that after the commit the write and
// its entries are there, or neither; once the commit succeeds it calls
// Committed(). A process's run takes its id with its first change that
// commits.
//
// A run's state is read, not stored: its recorded end, else "running"
// while its process runs (StillRunning) and "interrupted" once it is gone.
// So a killed process needs nobody to mark it.
//
// Times are UTC texts, "2026-12-11T19:20:05Z", which sort as the times
// they name; ForgetBefore compares them as text.
//
// A catalog of version 1 has no journal: Prepare() leaves the journal
// unready, and then ListRuns finds no run, GetRun and ReadRun give 11,
// ForgetBefore forgets nothing and Record gives 59. One of version 2 or 3
// that this process may only read is read as it is: version 2 with its runs
// without a life.
#ifndef KEYMEND_NSK_STORE_JOURNAL_H_
#define KEYMEND_NSK_STORE_JOURNAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nsk/store/catalog.h"
#include "nsk/store/connection.h"
#include "nsk/store/host_process.h"

namespace nsk {

class Journal {
 public:
  // REQUIRES: `connection` outlives this object.
  explicit Journal(Connection* connection);
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Prepares the journal's statements on a catalog of `schema_version`;
  // on one from before the journal, nothing. 59 when its tables are
  // damaged.
  Error Prepare(int schema_version);

  // Catalog::SetJournalWriter and SetUndoing.
  void SetWriter(const std::string& user, const std::string& program,
                 const std::string& command_line);
  void SetUndoing(int64_t run) { undoes_ = run; }

  // This connection's run, 0 while none of its changes has committed.
  int64_t run() const { return run_; }

  // Where Record() put an entry: its run and its number in the run.
  struct Place {
    int64_t run = 0;
    int64_t seq = 0;
  };

  // Records one entry for `file`, `before` and `after` as ChangeKind says,
  // in the open write transaction, as the next change of this connection's
  // run (a new run when it has none). *place is where the transaction's
  // last entry went ({} before its first) and receives this one's. The run
  // and the number count only once the transaction commits: then call
  // Committed(*place). 12 for the first change of an undo while another
  // undo of the same run is still going.
  Error Record(const std::string& file, ChangeKind kind, const std::string& before,
               const std::string& after, Place* place);

  // The transaction of the entries up to `place` has committed.
  void Committed(const Place& place) {
    run_ = place.run;
    run_changes_ = place.seq;
  }

  // Catalog::EndRun, ListRuns, GetRun, ReadRun and ForgetBefore (catalog.h).
  Error EndRun(RunEnd how, int exit_status);
  Error ListRuns(std::vector<JournalRun>* runs);
  Error GetRun(int64_t id, JournalRun* run);
  Error ReadRun(int64_t id, std::vector<JournalEntry>* entries);
  Error ForgetBefore(const std::string& time, bool listonly, Forgotten* forgotten);
  Error CheckNoOtherUndo(int64_t undone);

 private:
  Connection& c_;
  bool ready_ = false;     // prepared: the catalog has a journal
  bool life_ = false;      // its runs record their life (version 3 on)
  bool writable_ = false;  // of this version: it may be written
  Statement insert_run_, keep_run_, insert_entry_, end_run_, going_undos_, list_runs_, get_run_,
      read_run_, old_runs_, forget_entries_, forget_run_;

  std::string began_;  // when this connection opened the catalog
  std::string writer_user_ = "SUPER.SUPER";
  std::string writer_program_ = "nsk";
  std::string writer_command_line_;
  int64_t undoes_ = 0;
  HostProcess process_;  // read when the run is first recorded
  int64_t run_ = 0;
  int64_t run_changes_ = 0;  // of this connection's run, committed
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_JOURNAL_H_
