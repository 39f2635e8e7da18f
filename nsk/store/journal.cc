/*
 * Records and reads the journal through statements that Prepare readies once. Prepare picks the
 * SQL for the catalog's schema version and sets ready_, life_ and writable_, which the other
 * methods check before using a statement. Record writes a change inside the caller's transaction
 * and makes or restores the run row; Committed then advances run_ and run_changes_. A run's state
 * is worked out on reading, from its outcome or from StillRunning on its process.
 */
#include "nsk/store/journal.h"

#include <ctime>
#include <set>

#include "nsk/store/catalog_schema.h"

namespace nsk {
namespace {

// Now, in UTC, as the journal writes times.
std::string JournalTime() {
  // Whole seconds only, so changes made in the same second share a time. The fixed-width form
  // keeps text order the same as time order.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// How runs.outcome and journal.kind spell each value.
constexpr struct {
  RunEnd end;
  RunState state;
  const char* text;
} kOutcomes[] = {
    {RunEnd::kFinished, RunState::kFinished, "finished"},
    {RunEnd::kBreak, RunState::kBreak, "break"},
    {RunEnd::kAbend, RunState::kAbend, "abend"},
    {RunEnd::kWriteError, RunState::kWriteError, "write-error"},
};
constexpr struct {
  ChangeKind kind;
  const char* text;
} kKinds[] = {
    {ChangeKind::kLabel, "label"},
    {ChangeKind::kCreate, "create"},
    {ChangeKind::kPurge, "purge"},
};

// An unknown kind falls back to "label", the same default KindOf gives to unknown text.
const char* KindText(ChangeKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.text;
  }
  return "label";
}

ChangeKind KindOf(const std::string& text) {
  for (const auto& k : kKinds) {
    if (text == k.text) return k.kind;
  }
  return ChangeKind::kLabel;
}

// The process of columns `first` (pid), first + 1 (its start) and first + 2
// (the boot) of `s`.
HostProcess ProcessAt(const Statement& s, int first) {
  // The three columns are adjacent in every query that reads a process: 1 to 3 in kGoingUndos, 5
  // to 7 in kRunColumns and 3 to 5 in kOldRuns.
  return HostProcess{s.Int(first), s.Int(first + 1), s.Text(first + 2)};
}

}  // namespace

const char* RunStateName(RunState state) {
  for (const auto& o : kOutcomes) {
    if (o.state == state) return o.text;
  }
  switch (state) {
    case RunState::kRunning:
      return "running";
    case RunState::kInterrupted:
      return "interrupted";
    default:
      return "unknown";
  }
}

// began_ is fixed here, so a run records when this connection opened the catalog, not when its
// first change came.
Journal::Journal(Connection* connection) : c_(*connection), began_(JournalTime()) {}

void Journal::SetWriter(const std::string& user, const std::string& program,
                        const std::string& command_line) {
  writer_user_ = user;
  writer_program_ = program;
  writer_command_line_ = command_line;
}

// ---- Recording a change ----------------------------------------------------

constexpr char kInsertRun[] =
    "INSERT INTO runs (started, user, program, command_line, pid, pid_started, boot_id, undoes) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
// A run whose entries were forgotten while its process went on (one that
// another process could not see running) comes back under its own id.
constexpr char kKeepRun[] =
    "INSERT OR IGNORE INTO runs (id, started, user, program, command_line, pid, pid_started, "
    "boot_id, undoes) VALUES (?9, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr char kInsertEntry[] =
    "INSERT INTO journal (run, seq, time, file, before, after, kind) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// The undos of a run that have no end recorded: each is still going while
// its process runs.
constexpr char kGoingUndos[] =
    "SELECT id, pid, pid_started, boot_id FROM runs WHERE undoes = ?1 AND outcome IS NULL "
    "AND pid IS NOT NULL AND id <> ?2 ORDER BY id";

// Scans the unended undos of `undone` that have a recorded process, leaving out this connection's
// own run (?2). The first one whose process StillRunning confirms refuses the call with
// err::kFileInUse. An undo whose process is gone is skipped, so an interrupted undo never blocks a
// new one.
Error Journal::CheckNoOtherUndo(int64_t undone) {
  if (!life_) return Ok();  // no run of this catalog has a life
  c_.snapshot.Use();
  ScopedReset reset(going_undos_);
  going_undos_.Bind(1, undone);
  going_undos_.Bind(2, run_);
  int rc;
  while ((rc = going_undos_.Step(StoreOp::kRead)) == SQLITE_ROW) {
    const HostProcess other = ProcessAt(going_undos_, 1);
    if (StillRunning(other)) {
      return Fail(err::kFileInUse, "run " + std::to_string(undone) + " is being undone by run " +
                                       std::to_string(going_undos_.Int(0)) +
                                       ", still going (process " + std::to_string(other.pid) + ")");
    }
  }
  if (rc != SQLITE_DONE) return c_.Failed(rc, "read the undos of run " + std::to_string(undone));
  return Ok();
}

// Inside one transaction, an entry continues from *place; the transaction's first entry continues
// from the committed run_ and run_changes_. Example: run_ 7 with 3 committed changes and *place {}
// gives {7,3}. keep_run_ keeps run 7, the entry gets seq 4 and *place becomes {7,4}; the next
// entry in the same transaction gets {7,5}.
Error Journal::Record(const std::string& file, ChangeKind kind, const std::string& before,
                      const std::string& after, Place* place) {
  if (!ready_ || !writable_) return Fail(err::kFileBad, "catalog " + c_.path + ": no journal");
  Place at = place->run != 0 ? *place : Place{run_, run_changes_};
  // ?8 is bound only for an undo; both insert statements share the other seven.
  auto bind_run = [this](Statement& s) {
    s.Bind(1, began_);
    s.Bind(2, writer_user_);
    s.Bind(3, writer_program_);
    s.Bind(4, writer_command_line_);
    s.Bind(5, process_.pid);
    s.Bind(6, process_.started);
    s.Bind(7, process_.boot_id);
    if (undoes_ != 0) s.Bind(8, undoes_);
  };
  // There is no committed run and no earlier entry in this transaction, so a new run row is made.
  // Its rowid becomes the run id, and seq counts from 0.
  if (at.run == 0) {
    // Two undos of one run at once would each take the other's work for a
    // change made since; the second is refused here, under the write lock,
    // before it has written anything.
    if (undoes_ != 0) {
      if (Error e = CheckNoOtherUndo(undoes_); !e.ok()) return e;
    }
    process_ = ThisProcess();
    ScopedReset reset(insert_run_);
    bind_run(insert_run_);
    const int rc = insert_run_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return c_.Failed(rc, "journal a new run");
    at = Place{sqlite3_last_insert_rowid(c_.db), 0};
  } else if (place->run == 0) {
    ScopedReset reset(keep_run_);
    bind_run(keep_run_);
    keep_run_.Bind(9, at.run);
    const int rc = keep_run_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return c_.Failed(rc, "journal run " + std::to_string(at.run));
  }
  ++at.seq;
  ScopedReset reset(insert_entry_);
  insert_entry_.Bind(1, at.run);
  insert_entry_.Bind(2, at.seq);
  insert_entry_.Bind(3, JournalTime());
  insert_entry_.Bind(4, file);
  insert_entry_.BindBlob(5, before);
  insert_entry_.BindBlob(6, after);
  insert_entry_.Bind(7, std::string(KindText(kind)));
  const int rc = insert_entry_.Step(StoreOp::kWrite);
  if (rc != SQLITE_DONE) return c_.Failed(rc, "journal the label of " + file);
  *place = at;
  return Ok();
}

// ---- Ending a run ----------------------------------------------------------

constexpr char kEndRun[] =
    "UPDATE runs SET ended = ?2, outcome = ?3, exit_status = ?4 WHERE id = ?1 AND outcome IS NULL";

// Nothing is ended while none of this connection's changes has committed. The UPDATE only touches
// a run with no outcome yet, so a second EndRun keeps the first end, and a run already forgotten
// gives no error. An unlisted RunEnd is written as "finished".
Error Journal::EndRun(RunEnd how, int exit_status) {
  if (run_ == 0) return Ok();
  if (Error e = c_.StartWriting(); !e.ok()) return e;
  const char* outcome = "finished";
  for (const auto& o : kOutcomes) {
    if (o.end == how) outcome = o.text;
  }
  ScopedReset reset(end_run_);
  end_run_.Bind(1, run_);
  end_run_.Bind(2, JournalTime());
  end_run_.Bind(3, std::string(outcome));
  end_run_.Bind(4, int64_t{exit_status});
  const int rc = end_run_.Step(StoreOp::kWrite);
  if (rc != SQLITE_DONE) return c_.Failed(rc, "record the end of run " + std::to_string(run_));
  return Ok();
}

// ---- Reading runs ----------------------------------------------------------

// The columns of a run that kListRuns and kGetRun read, in this order; a
// catalog of version 2 has none of the run's life.
constexpr char kRunColumns[] =
    "runs.id, runs.started, runs.user, runs.program, runs.command_line, runs.pid, "
    "runs.pid_started, runs.boot_id, runs.ended, runs.outcome, runs.exit_status, runs.undoes, "
    "COUNT(*), MAX(journal.time)";
// The NULLs keep kRunColumns' positions, so ReadRunRow reads both forms. A NULL pid there makes
// the state kUnknown.
constexpr char kRunColumnsBeforeRunLife[] =
    "runs.id, runs.started, runs.user, runs.program, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, COUNT(*), MAX(journal.time)";
// The inner JOIN leaves out runs with no entries, and COUNT(*) counts each run's entries. Pages
// start after the last id read, which is bound as ?1.
constexpr char kListRunsFrom[] =
    " FROM runs JOIN journal ON journal.run = runs.id WHERE runs.id > ?1 GROUP BY runs.id "
    "ORDER BY runs.id LIMIT ?2";
constexpr char kGetRunFrom[] =
    " FROM runs JOIN journal ON journal.run = runs.id WHERE runs.id = ?1 GROUP BY runs.id";

namespace {

// A row of kRunColumns.
void ReadRunRow(const Statement& s, JournalRun* run) {
  run->id = s.Int(0);
  run->started = s.Text(1);
  run->user = s.Text(2);
  run->program = s.Text(3);
  run->command_line = s.Text(4);
  run->pid = s.Int(5);
  run->ended = s.Text(8);
  run->exit_status = s.IsNull(10) ? -1 : static_cast<int>(s.Int(10));
  run->undoes = s.Int(11);
  run->files = s.Int(12);
  run->last_change = s.Text(13);
  // A stored outcome gives its RunState, and text missing from kOutcomes reads as kFinished. No
  // outcome and no pid, as in version 2, gives kUnknown. Otherwise the process decides between
  // running and interrupted.
  if (!s.IsNull(9)) {
    const std::string outcome = s.Text(9);
    run->state = RunState::kFinished;
    for (const auto& o : kOutcomes) {
      if (outcome == o.text) run->state = o.state;
    }
  } else if (s.IsNull(5)) {
    run->state = RunState::kUnknown;
  } else {
    run->state = StillRunning(ProcessAt(s, 5)) ? RunState::kRunning : RunState::kInterrupted;
  }
}

}  // namespace

// Each query reads at most kPageRows runs after the last id read, and the loop stops at the first
// short page. When the count is an exact multiple of kPageRows, one last query returns nothing.
Error Journal::ListRuns(std::vector<JournalRun>* runs) {
  runs->clear();
  if (!ready_) return Ok();  // a catalog from before the journal
  int64_t after = 0;
  for (;;) {
    c_.snapshot.Use();
    ScopedReset reset(list_runs_);
    list_runs_.Bind(1, after);
    list_runs_.Bind(2, int64_t{kPageRows});
    int rows = 0;
    int rc;
    while ((rc = list_runs_.Step(StoreOp::kRead)) == SQLITE_ROW) {
      JournalRun run;
      ReadRunRow(list_runs_, &run);
      after = run.id;
      runs->push_back(std::move(run));
      ++rows;
    }
    if (rc != SQLITE_DONE) return c_.Failed(rc, "read the journal's runs");
    if (rows < kPageRows) return Ok();
  }
}

// Because kGetRunFrom joins on journal, a run with no entries is also not found.
Error Journal::GetRun(int64_t id, JournalRun* run) {
  if (!ready_) return Fail(err::kNotFound, "no run " + std::to_string(id));
  c_.snapshot.Use();
  ScopedReset reset(get_run_);
  get_run_.Bind(1, id);
  const int rc = get_run_.Step(StoreOp::kRead);
  if (rc == SQLITE_DONE) return Fail(err::kNotFound, "no run " + std::to_string(id));
  if (rc != SQLITE_ROW) return c_.Failed(rc, "read run " + std::to_string(id));
  ReadRunRow(get_run_, run);
  return Ok();
}

constexpr char kReadRun[] =
    "SELECT seq, time, file, before, after, kind FROM journal WHERE run = ?1 AND seq > ?2 "
    "ORDER BY seq LIMIT ?3";
constexpr char kReadRunBeforeRunLife[] =
    "SELECT seq, time, file, before, after, 'label' FROM journal WHERE run = ?1 AND seq > ?2 "
    "ORDER BY seq LIMIT ?3";

// GetRun comes first, so an unknown id gives err::kNotFound rather than an empty list. Entries are
// then paged by seq, as ListRuns pages by id.
Error Journal::ReadRun(int64_t id, std::vector<JournalEntry>* entries) {
  entries->clear();
  JournalRun run;
  if (Error e = GetRun(id, &run); !e.ok()) return e;
  int64_t after = 0;
  for (;;) {
    c_.snapshot.Use();
    Statement& s = read_run_;
    ScopedReset reset(s);
    s.Bind(1, id);
    s.Bind(2, after);
    s.Bind(3, int64_t{kPageRows});
    int rows = 0;
    int rc;
    while ((rc = s.Step(StoreOp::kRead)) == SQLITE_ROW) {
      JournalEntry entry;
      entry.seq = s.Int(0);
      entry.run = id;
      entry.time = s.Text(1);
      entry.file = s.Text(2);
      entry.before = s.Blob(3);
      entry.after = s.Blob(4);
      entry.kind = KindOf(s.Text(5));
      after = entry.seq;
      entries->push_back(std::move(entry));
      ++rows;
    }
    if (rc != SQLITE_DONE) return c_.Failed(rc, "read run " + std::to_string(id));
    if (rows < kPageRows) return Ok();
  }
}

// ---- Forgetting ------------------------------------------------------------

// Every run with what forgetting asks of it: whether it has an end, its
// process, the run it undoes, its entries, and whether its last change is
// older than ?1.
constexpr char kOldRuns[] =
    "SELECT runs.id, runs.outcome IS NOT NULL, runs.pid IS NOT NULL, runs.pid, runs.pid_started, "
    "runs.boot_id, runs.undoes, COUNT(*), MAX(journal.time) < ?1 FROM runs "
    "JOIN journal ON journal.run = runs.id GROUP BY runs.id ORDER BY runs.id";
// In version 2, no run counts as going, so no old run is kept.
constexpr char kOldRunsBeforeRunLife[] =
    "SELECT runs.id, 0, 0, NULL, NULL, NULL, NULL, COUNT(*), MAX(journal.time) < ?1 FROM runs "
    "JOIN journal ON journal.run = runs.id GROUP BY runs.id ORDER BY runs.id";
constexpr char kForgetEntries[] = "DELETE FROM journal WHERE run = ?1";
constexpr char kForgetRun[] = "DELETE FROM runs WHERE id = ?1";

// A list-only call takes no write lock and begins no transaction. It reports, on a snapshot, what
// the same call would forget from that state.
Error Journal::ForgetBefore(const std::string& time, bool listonly, Forgotten* forgotten) {
  *forgotten = Forgotten();
  if (!listonly) {
    if (Error e = c_.StartWriting(); !e.ok()) return e;
  }
  if (!ready_) return Ok();
  // The decision is made on the state the deletes change, under the write
  // lock: a run that begins meanwhile is not old, one that ends meanwhile
  // was kept.
  Transaction t(c_.transactions);
  if (!listonly) {
    if (int rc = t.Begin()) return c_.Failed(rc, "begin");
  } else {
    c_.snapshot.Use();
  }
  struct Old {
    int64_t id, entries;
    bool going;
  };
  std::vector<Old> old;
  std::set<int64_t> undone_by_going;
  {
    ScopedReset reset(old_runs_);
    old_runs_.Bind(1, time);
    int rc;
    while ((rc = old_runs_.Step(StoreOp::kRead)) == SQLITE_ROW) {
      // A run is going when it has no outcome, has a recorded process and StillRunning confirms
      // it. A going undo protects the run it undoes whatever its own age, so undone_by_going is
      // filled before the age test on column 8.
      const bool going =
          old_runs_.Int(1) == 0 && old_runs_.Int(2) != 0 && StillRunning(ProcessAt(old_runs_, 3));
      if (going && old_runs_.Int(6) != 0) undone_by_going.insert(old_runs_.Int(6));
      if (old_runs_.Int(8) != 0) old.push_back(Old{old_runs_.Int(0), old_runs_.Int(7), going});
    }
    if (rc != SQLITE_DONE) return c_.Failed(rc, "read the journal's runs");
  }
  // Going runs, and runs undone by a going undo, are reported and kept. Every other old run loses
  // its entries and then its row, all in the one transaction.
  for (const Old& run : old) {
    if (run.going) {
      forgotten->going.push_back(run.id);
      continue;
    }
    if (undone_by_going.count(run.id) != 0) {
      forgotten->being_undone.push_back(run.id);
      continue;
    }
    if (!listonly) {
      for (Statement* s : {&forget_entries_, &forget_run_}) {
        ScopedReset reset(*s);
        s->Bind(1, run.id);
        const int rc = s->Step(StoreOp::kWrite);
        if (rc != SQLITE_DONE) return c_.Failed(rc, "forget run " + std::to_string(run.id));
      }
    }
    forgotten->runs.push_back(run.id);
    forgotten->entries += run.entries;
  }
  if (!listonly) {
    // A failed commit deletes nothing, so the report is cleared before returning.
    if (int rc = t.Commit()) {
      *forgotten = Forgotten();
      return c_.Failed(rc, "commit");
    }
  }
  return Ok();
}

// ---- Preparing -------------------------------------------------------------

Error Journal::Prepare(int schema_version) {
  if (schema_version == kSchemaVersionBeforeJournal) return Ok();
  // A catalog of version 3 has every column of the journal: one this
  // process may only read is read with them.
  const bool life = schema_version > kSchemaVersionBeforeRunLife;
  const bool current = schema_version == kSchemaVersion;
  // list_runs and get_run share one column list, so ReadRunRow sees a single layout. Both strings
  // live until the loop below has prepared them.
  const std::string columns = life ? kRunColumns : kRunColumnsBeforeRunLife;
  const std::string list_runs = "SELECT " + columns + kListRunsFrom;
  const std::string get_run = "SELECT " + columns + kGetRunFrom;
  struct {
    Statement* statement;
    const char* sql;
  } statements[] = {
      {&list_runs_, list_runs.c_str()},
      {&get_run_, get_run.c_str()},
      {&read_run_, life ? kReadRun : kReadRunBeforeRunLife},
      {&old_runs_, life ? kOldRuns : kOldRunsBeforeRunLife},
      // Only a catalog of this version is ever written.
      {&insert_run_, current ? kInsertRun : nullptr},
      {&keep_run_, current ? kKeepRun : nullptr},
      {&insert_entry_, current ? kInsertEntry : nullptr},
      {&end_run_, current ? kEndRun : nullptr},
      {&going_undos_, life ? kGoingUndos : nullptr},
      {&forget_entries_, current ? kForgetEntries : nullptr},
      {&forget_run_, current ? kForgetRun : nullptr},
  };
  // Statements left at nullptr stay unprepared, and Record checks writable_ before using them.
  // Prepare failures go through kSchemaCheck, so a missing table or column gives 59.
  for (const auto& s : statements) {
    if (s.sql == nullptr) continue;
    const int rc = s.statement->Prepare(c_.db, s.sql);
    if (rc != SQLITE_OK) return c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  // The flags are set only once every statement has prepared, so a failure leaves the journal
  // unready.
  ready_ = true;
  life_ = life;
  writable_ = current;
  return Ok();
}

}  // namespace nsk
