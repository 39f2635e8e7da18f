// The journal of label changes: which process changed which file's
// alternate-key items when, and what they held before and after. It lives
// in two tables of the catalog (catalog_schema.h):
//
//   runs     one row per process that changed a label: when it first did,
//            the Guardian user, the program. Ids are never used twice.
//   journal  one row per change, keyed by its run and its number in the
//            run (1, 2, ...): the time, the file's name as text (the
//            trail outlives a purge), items 100 to 104 before and after.
//
// How a change is recorded: Catalog::ReplaceAltList calls Record() inside
// the label's own write transaction, so that after the commit both the
// label and its entry are there, or neither; once the commit succeeds it
// calls Committed(). A process's run takes its id with its first change
// that commits, and a run whose entries were all forgotten while it went
// on comes back under its own id.
//
// Times are UTC texts, "2026-12-11T19:20:05Z", which sort as the times
// they name; ForgetBefore compares them as text.
//
// A catalog of version 1 has no journal: Prepare() leaves the journal
// unready, and then ListRuns finds no run, GetRun and ReadRun give 11,
// ForgetBefore forgets nothing and Record gives 59.
#ifndef KEYMEND_NSK_STORE_JOURNAL_H_
#define KEYMEND_NSK_STORE_JOURNAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nsk/store/catalog.h"
#include "nsk/store/connection.h"

namespace nsk {

class Journal {
 public:
  // REQUIRES: `connection` outlives this object.
  explicit Journal(Connection* connection) : c_(*connection) {}
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Prepares the journal's statements on a catalog of `schema_version`;
  // on one from before the journal, nothing. 59 when its tables are
  // damaged.
  Error Prepare(int schema_version);

  // Who the runs of this connection are recorded with (until set:
  // SUPER.SUPER and "nsk").
  void SetWriter(const std::string& user, const std::string& program);

  // This connection's run, 0 while none of its changes has committed.
  int64_t run() const { return run_; }

  // Where Record() put an entry: its run and its number in the run.
  struct Place {
    int64_t run = 0;
    int64_t seq = 0;
  };

  // Records one change of the label of `file` from `before` to `after`, in
  // the open write transaction, as the next change of this connection's
  // run (a new run when it has none); *place receives where. The run and
  // the number count only once the transaction commits: then call
  // Committed(*place).
  Error Record(const std::string& file, const std::string& before, const std::string& after,
               Place* place);

  // The transaction of the entry at `place` has committed.
  void Committed(const Place& place) {
    run_ = place.run;
    run_changes_ = place.seq;
  }

  // Catalog::ListRuns, GetRun, ReadRun and ForgetBefore (catalog.h).
  Error ListRuns(std::vector<JournalRun>* runs);
  Error GetRun(int64_t id, JournalRun* run);
  Error ReadRun(int64_t id, std::vector<JournalEntry>* entries);
  Error ForgetBefore(const std::string& time, int64_t* runs, int64_t* entries);

 private:
  Connection& c_;
  bool ready_ = false;  // prepared: the catalog has a journal
  Statement insert_run_, keep_run_, insert_entry_, list_runs_, get_run_, read_run_, forget_entries_,
      forget_runs_;

  std::string writer_user_ = "SUPER.SUPER";
  std::string writer_program_ = "nsk";
  int64_t run_ = 0;
  int64_t run_changes_ = 0;  // of this connection's run, committed
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_JOURNAL_H_
