#include "nsk/store/journal.h"

#include <ctime>

#include "nsk/store/catalog_schema.h"

namespace nsk {
namespace {

// Now, in UTC, as the journal writes times.
std::string JournalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

void Journal::SetWriter(const std::string& user, const std::string& program) {
  writer_user_ = user;
  writer_program_ = program;
}

// ---- Recording a change ----------------------------------------------------

constexpr char kInsertRun[] = "INSERT INTO runs (started, user, program) VALUES (?1, ?2, ?3)";
// A run whose entries were all forgotten while it went on comes back under
// its own id.
constexpr char kKeepRun[] =
    "INSERT OR IGNORE INTO runs (id, started, user, program) VALUES (?1, ?2, ?3, ?4)";
constexpr char kInsertEntry[] =
    "INSERT INTO journal (run, seq, time, file, before, after) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

Error Journal::Record(const std::string& file, const std::string& before, const std::string& after,
                      Place* place) {
  if (!ready_) return Fail(err::kFileBad, "catalog " + c_.path + ": no journal");
  const std::string now = JournalTime();
  int64_t id = run_;
  if (id == 0) {
    ScopedReset reset(insert_run_);
    insert_run_.Bind(1, now);
    insert_run_.Bind(2, writer_user_);
    insert_run_.Bind(3, writer_program_);
    const int rc = insert_run_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return c_.Failed(rc, "journal a new run");
    id = sqlite3_last_insert_rowid(c_.db);
  } else {
    ScopedReset reset(keep_run_);
    keep_run_.Bind(1, id);
    keep_run_.Bind(2, now);
    keep_run_.Bind(3, writer_user_);
    keep_run_.Bind(4, writer_program_);
    const int rc = keep_run_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return c_.Failed(rc, "journal run " + std::to_string(id));
  }
  const int64_t number = (id == run_ ? run_changes_ : 0) + 1;
  ScopedReset reset(insert_entry_);
  insert_entry_.Bind(1, id);
  insert_entry_.Bind(2, number);
  insert_entry_.Bind(3, now);
  insert_entry_.Bind(4, file);
  insert_entry_.BindBlob(5, before);
  insert_entry_.BindBlob(6, after);
  const int rc = insert_entry_.Step(StoreOp::kWrite);
  if (rc != SQLITE_DONE) return c_.Failed(rc, "journal the label of " + file);
  place->run = id;
  place->seq = number;
  return Ok();
}

// ---- Reading runs ----------------------------------------------------------

namespace {

// A row of kListRuns or kGetRun.
void ReadRunRow(const Statement& s, JournalRun* run) {
  run->id = s.Int(0);
  run->started = s.Text(1);
  run->user = s.Text(2);
  run->program = s.Text(3);
  run->files = s.Int(4);
}

}  // namespace

constexpr char kListRuns[] =
    "SELECT runs.id, runs.started, runs.user, runs.program, COUNT(*) FROM runs "
    "JOIN journal ON journal.run = runs.id WHERE runs.id > ?1 GROUP BY runs.id "
    "ORDER BY runs.id LIMIT ?2";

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

constexpr char kGetRun[] =
    "SELECT runs.id, runs.started, runs.user, runs.program, COUNT(*) FROM runs "
    "JOIN journal ON journal.run = runs.id WHERE runs.id = ?1 GROUP BY runs.id";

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
    "SELECT seq, time, file, before, after FROM journal WHERE run = ?1 AND seq > ?2 "
    "ORDER BY seq LIMIT ?3";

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
      after = entry.seq;
      entries->push_back(std::move(entry));
      ++rows;
    }
    if (rc != SQLITE_DONE) return c_.Failed(rc, "read run " + std::to_string(id));
    if (rows < kPageRows) return Ok();
  }
}

// ---- Forgetting ------------------------------------------------------------

// A run goes by the time of its last change: one still going on is kept
// whole.
constexpr char kForgetEntries[] =
    "DELETE FROM journal WHERE run IN (SELECT run FROM journal GROUP BY run "
    "HAVING MAX(time) < ?1)";
constexpr char kForgetRuns[] = "DELETE FROM runs WHERE id NOT IN (SELECT run FROM journal)";

Error Journal::ForgetBefore(const std::string& time, int64_t* runs, int64_t* entries) {
  if (runs != nullptr) *runs = 0;
  if (entries != nullptr) *entries = 0;
  if (Error e = c_.StartWriting(); !e.ok()) return e;
  if (!ready_) return Ok();
  Transaction t(c_.transactions);
  if (int rc = t.Begin()) return c_.Failed(rc, "begin");
  {
    ScopedReset reset(forget_entries_);
    forget_entries_.Bind(1, time);
    const int rc = forget_entries_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return c_.Failed(rc, "forget journal entries");
  }
  const int64_t entries_forgotten = sqlite3_changes(c_.db);
  {
    ScopedReset reset(forget_runs_);
    const int rc = forget_runs_.Step(StoreOp::kWrite);
    if (rc != SQLITE_DONE) return c_.Failed(rc, "forget journal runs");
  }
  const int64_t runs_forgotten = sqlite3_changes(c_.db);
  if (int rc = t.Commit()) return c_.Failed(rc, "commit");
  if (runs != nullptr) *runs = runs_forgotten;
  if (entries != nullptr) *entries = entries_forgotten;
  return Ok();
}

// ---- Preparing -------------------------------------------------------------

Error Journal::Prepare(int schema_version) {
  if (schema_version != kSchemaVersion) return Ok();
  const struct {
    Statement* statement;
    const char* sql;
  } statements[] = {
      {&insert_run_, kInsertRun},
      {&keep_run_, kKeepRun},
      {&insert_entry_, kInsertEntry},
      {&list_runs_, kListRuns},
      {&get_run_, kGetRun},
      {&read_run_, kReadRun},
      {&forget_entries_, kForgetEntries},
      {&forget_runs_, kForgetRuns},
  };
  for (const auto& s : statements) {
    const int rc = s.statement->Prepare(c_.db, s.sql);
    if (rc != SQLITE_OK) return c_.Failed(rc, "prepare", SqliteContext::kSchemaCheck);
  }
  ready_ = true;
  return Ok();
}

}  // namespace nsk
