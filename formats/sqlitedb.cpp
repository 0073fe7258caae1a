#include "formats/sqlitedb.h"

#include <algorithm>
#include <charconv>
#include <vector>
#include <sqlite3.h>

namespace quillon {

namespace {

// How long a writer waits for another that holds the database.
constexpr int kBusyMilliseconds = 10000;
// The page cache of the connection, in KiB.
constexpr int kCacheKiB = 8 * 1024;
// The page size of a new database.
constexpr int kPageBytes = 16384;

// The recordings and what they hold as recorded. Every row of a recording's data names it by
// recording_id, and goes when the recording does.
constexpr std::string_view kRecordingTables = R"sql(
CREATE TABLE recordings (
    id               INTEGER PRIMARY KEY,
    sha256           TEXT NOT NULL UNIQUE,
    path             TEXT NOT NULL,
    file_name        TEXT NOT NULL,
    database_name    TEXT NOT NULL,
    type             INTEGER NOT NULL,
    kind             TEXT NOT NULL,
    created          TEXT,
    modified         TEXT,
    title1           TEXT,
    title2           TEXT,
    title3           TEXT,
    title4           TEXT,
    title5           TEXT,
    ticks_per_second INTEGER,
    size_bytes       INTEGER NOT NULL,
    imported         TEXT NOT NULL
);
CREATE TABLE messages (
    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
    position     INTEGER NOT NULL,
    text         TEXT NOT NULL,
    PRIMARY KEY (recording_id, position)
) WITHOUT ROWID;
CREATE TABLE run_samples (
    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
    sample       INTEGER NOT NULL,
    ticks        INTEGER NOT NULL,
    seconds      REAL,
    rpm          INTEGER,
    speed_kmh    INTEGER,
    PRIMARY KEY (recording_id, sample)
) WITHOUT ROWID;
-- Live data: the values of every live-data log one after another in live_values, each log's
-- values numbered without a gap; live_data_ranges says which numbers are whose. A value's row
-- holds numbers alone: its PID and control unit are one channel of live_channels, the labels
-- there once, and the few second values are in a table of their own. The view live_data gives
-- each value back with its recording, sample, PID and control unit.
CREATE TABLE live_data_ranges (
    recording_id INTEGER PRIMARY KEY REFERENCES recordings(id) ON DELETE CASCADE,
    first_value  INTEGER NOT NULL,
    last_value   INTEGER NOT NULL
);
CREATE TABLE live_channels (
    id  INTEGER PRIMARY KEY,
    pid INTEGER NOT NULL,
    ecu TEXT NOT NULL,
    UNIQUE (pid, ecu)
);
CREATE TABLE live_values (
    id            INTEGER PRIMARY KEY,
    channel       INTEGER NOT NULL,
    metric_value,
    english_value
);
CREATE TABLE live_second_values (
    value_id     INTEGER PRIMARY KEY,
    second_value NOT NULL
);
-- A log's values go with its range, however the range goes: with its recording through the
-- foreign key, or row by row.
CREATE TRIGGER live_values_of_range AFTER DELETE ON live_data_ranges BEGIN
    DELETE FROM live_values WHERE id BETWEEN old.first_value AND old.last_value;
    DELETE FROM live_second_values WHERE value_id BETWEEN old.first_value AND old.last_value;
END;
CREATE TABLE pids (
    pid          INTEGER PRIMARY KEY,
    name         TEXT NOT NULL,
    metric_unit  TEXT,
    english_unit TEXT,
    second_unit  TEXT
);
CREATE VIEW live_data AS
    SELECT g.recording_id, v.id - g.first_value + 1 AS sample, c.pid, c.ecu, v.metric_value,
           v.english_value, s.second_value
    FROM live_data_ranges g JOIN live_values v ON v.id BETWEEN g.first_value AND g.last_value
         JOIN live_channels c ON c.id = v.channel LEFT JOIN live_second_values s ON s.value_id = v.id;
CREATE TABLE frames (
    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
    sample       INTEGER NOT NULL,
    ticks        INTEGER NOT NULL,
    seconds      REAL,
    direction    TEXT NOT NULL CHECK (direction IN ('sent', 'received')),
    bytes        INTEGER NOT NULL,
    data         BLOB NOT NULL,
    hex          TEXT NOT NULL,
    name         TEXT NOT NULL,
    detail       TEXT NOT NULL,
    PRIMARY KEY (recording_id, sample)
) WITHOUT ROWID;
CREATE VIEW run_samples_with_recording AS
    SELECT r.file_name, r.kind, r.created, r.title1, s.* FROM run_samples s JOIN recordings r ON r.id = s.recording_id;
CREATE VIEW live_data_with_recording AS
    SELECT r.file_name, r.kind, r.created, r.title1, d.recording_id, d.sample, d.pid, d.ecu, p.name,
           d.metric_value, p.metric_unit, d.english_value,
           CASE WHEN d.english_value IS NULL THEN NULL ELSE p.english_unit END AS english_unit,
           d.second_value, CASE WHEN d.second_value IS NULL THEN NULL ELSE p.second_unit END AS second_unit
    FROM live_data d JOIN recordings r ON r.id = d.recording_id LEFT JOIN pids p ON p.pid = d.pid;
CREATE VIEW frames_with_recording AS
    SELECT r.file_name, r.kind, r.created, r.title1, f.* FROM frames f JOIN recordings r ON r.id = f.recording_id;
CREATE VIEW messages_with_recording AS
    SELECT r.file_name, r.kind, r.created, r.title1, m.* FROM messages m JOIN recordings r ON r.id = m.recording_id;
)sql";

} // namespace

std::string_view recordingTablesSchema() noexcept
{
    return kRecordingTables;
}

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) : database_(database)
{
    const int code =
        sqlite3_prepare_v2(database_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (code != SQLITE_OK)
        fail();
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

void SqliteStatement::fail() const
{
    throw DatabaseError(sqlite3_errmsg(database_));
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    if (const int code = sqlite3_bind_int64(statement_, index, value); code != SQLITE_OK)
        fail();
}

void SqliteStatement::bind(int index, double value)
{
    if (const int code = sqlite3_bind_double(statement_, index, value); code != SQLITE_OK)
        fail();
}

void SqliteStatement::bindTextKept(int index, std::string_view text)
{
    if (const int code = sqlite3_bind_text(statement_, index, text.data() != nullptr ? text.data() : "",
                                           static_cast<int>(text.size()), SQLITE_STATIC);
        code != SQLITE_OK)
        fail();
}

void SqliteStatement::bindText(int index, std::string_view text)
{
    // SQLITE_TRANSIENT: the text is copied, so that it may change before the step. An empty view
    // may have no characters at all; it is the empty text, not NULL.
    if (const int code = sqlite3_bind_text(statement_, index, text.data() != nullptr ? text.data() : "",
                                           static_cast<int>(text.size()), SQLITE_TRANSIENT);
        code != SQLITE_OK)
        fail();
}

void SqliteStatement::bindBlob(int index, const void* bytes, std::size_t count)
{
    if (const int code =
            sqlite3_bind_blob(statement_, index, bytes, static_cast<int>(count), SQLITE_TRANSIENT);
        code != SQLITE_OK)
        fail();
}

void SqliteStatement::bindBlobKept(int index, const void* bytes, std::size_t count)
{
    if (const int code = sqlite3_bind_blob(statement_, index, bytes, static_cast<int>(count), SQLITE_STATIC);
        code != SQLITE_OK)
        fail();
}

void SqliteStatement::bindNull(int index)
{
    if (const int code = sqlite3_bind_null(statement_, index); code != SQLITE_OK)
        fail();
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        fail();
    return false;
}

void SqliteStatement::run()
{
    while (step()) {}
    sqlite3_reset(statement_);
}

void SqliteStatement::clearBindings() noexcept
{
    sqlite3_clear_bindings(statement_);
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::columnText(int column) const
{
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

SqliteBatch::SqliteBatch(sqlite3* database, std::string_view table, std::size_t columns)
    : database_(database), table_(table), columns_(columns), cells_(columns * kRows),
      longTexts_(columns * kRows),
      full_(database, insertSql(table, columns, kRows))
{
}

std::string SqliteBatch::insertSql(std::string_view table, std::size_t columns, std::size_t rows)
{
    std::string row = "(?";
    for (std::size_t i = 1; i < columns; ++i)
        row += ", ?";
    row += ")";
    // OR FAIL: a row that breaks a constraint fails the statement without undoing the rows it
    // put in before. Those go with the recording's transaction, which every failure rolls back;
    // a statement that could undo itself would first copy every page it changes into a journal
    // of its own, most of the cost of a long recording.
    std::string sql = "INSERT OR FAIL INTO " + std::string(table) + " VALUES " + row;
    for (std::size_t i = 1; i < rows; ++i)
        sql += ", " + row;
    return sql;
}

void SqliteBatch::set(std::size_t column, std::int64_t value) noexcept
{
    Cell& at = cell(column);
    at.kind = Cell::Kind::integer;
    at.integer = value;
}

void SqliteBatch::set(std::size_t column, double value) noexcept
{
    Cell& at = cell(column);
    at.kind = Cell::Kind::real;
    at.real = value;
}

void SqliteBatch::setText(std::size_t column, std::string_view text)
{
    Cell& at = cell(column);
    if (text.size() <= kTextSize) {
        at.kind = Cell::Kind::text;
        std::copy(text.begin(), text.end(), at.text);
        at.length = static_cast<std::uint8_t>(text.size());
    } else {
        at.kind = Cell::Kind::longText;
        longTexts_[static_cast<std::size_t>(&at - cells_.data())].assign(text);
    }
}

void SqliteBatch::setBlob(std::size_t column, const std::uint8_t* bytes, std::size_t count) noexcept
{
    Cell& at = cell(column);
    at.kind = Cell::Kind::blob;
    at.length = static_cast<std::uint8_t>(std::min(count, kTextSize));
    std::copy_n(bytes, at.length, at.text);
}

namespace {

// Powers of ten that a double holds exactly.
constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The number of the common value texts at once: an optional minus, digits, and an optional
// point with digits after it, fifteen digits in all at most. Their whole is an exact integer of
// a double, and so is each power of ten, so one division gives the double nearest the decimal,
// as a full parse does. False for any other text.
bool shortDecimal(std::string_view text, std::int64_t& whole, double& number, bool& isDecimal) noexcept
{
    std::size_t at = text.front() == '-' ? 1 : 0;
    const bool negative = at == 1;
    std::int64_t digits = 0;
    std::size_t count = 0;
    std::size_t point = std::string_view::npos;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            ++count;
        } else if (c == '.' && point == std::string_view::npos) {
            point = count;
        } else {
            return false;
        }
    }
    // A text without digits before or after its point is left to the full parse.
    if (count == 0 || count > 15 || point == 0 || point == count)
        return false;
    isDecimal = point != std::string_view::npos;
    if (isDecimal) {
        number = static_cast<double>(digits) / kTens[count - point];
        if (negative)
            number = -number;
    } else {
        whole = negative ? -digits : digits;
    }
    return true;
}

} // namespace

void SqliteBatch::setValueText(std::size_t column, std::string_view text)
{
    if (text.empty())
        return;
    {
        std::int64_t whole = 0;
        double number = 0;
        bool isDecimal = false;
        if (shortDecimal(text, whole, number, isDecimal)) {
            if (isDecimal)
                set(column, number);
            else
                set(column, whole);
            return;
        }
    }
    const char* const end = text.data() + text.size();
    std::int64_t whole = 0;
    if (auto [at, error] = std::from_chars(text.data(), end, whole); error == std::errc() && at == end) {
        set(column, whole);
        return;
    }
    // Only digits make a decimal: from_chars would also take "nan" and "inf", which are texts.
    const bool numeric = text.find_first_of("0123456789") != std::string_view::npos;
    double number = 0;
    if (auto [at, error] = std::from_chars(text.data(), end, number, std::chars_format::fixed);
        numeric && error == std::errc() && at == end) {
        set(column, number);
        return;
    }
    setText(column, text);
}

void SqliteBatch::endRow()
{
    if (++rows_ < kRows)
        return;
    insert(full_, kRows);
}

void SqliteBatch::finish()
{
    if (rows_ == 0)
        return;
    SqliteStatement rest(database_, insertSql(table_, columns_, rows_));
    insert(rest, rows_);
}

void SqliteBatch::insert(SqliteStatement& statement, std::size_t rows)
{
    for (std::size_t i = 0; i < rows * columns_; ++i) {
        Cell& at = cells_[i];
        const int index = static_cast<int>(i + 1);
        switch (at.kind) {
        case Cell::Kind::null: break; // left NULL by the clearing after the last run
        case Cell::Kind::integer: statement.bind(index, at.integer); break;
        case Cell::Kind::real: statement.bind(index, at.real); break;
        case Cell::Kind::text: statement.bindTextKept(index, std::string_view(at.text, at.length)); break;
        case Cell::Kind::longText: statement.bindTextKept(index, longTexts_[i]); break;
        case Cell::Kind::blob: statement.bindBlobKept(index, at.text, at.length); break;
        }
    }
    statement.run();
    statement.clearBindings();
    for (std::size_t i = 0; i < rows * columns_; ++i)
        cells_[i].kind = Cell::Kind::null;
    rows_ = 0;
}

SqliteDatabase::SqliteDatabase(const std::string& path, std::string_view moreSchema) : path_(path)
{
    // The library counts its memory under a lock of its own for every allocation unless told
    // not to, before it starts; nothing here reads the counts.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    // One thread uses the connection: it needs no locks of its own.
    const int code = sqlite3_open_v2(
        path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const std::string text = database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(code);
        sqlite3_close(database_);
        database_ = nullptr;
        throw DatabaseError(text);
    }
    sqlite3_busy_timeout(database_, kBusyMilliseconds);
    try {
        SqliteStatement version(database_, "PRAGMA user_version");
        version.step();
        const std::int64_t found = version.columnInt(0);
        version.reset();
        SqliteStatement tables(database_, "SELECT count(*) FROM sqlite_schema");
        tables.step();
        const std::int64_t objects = tables.columnInt(0);
        tables.reset();
        if (found == 0 && objects == 0) {
            // Pages larger than the library's usual 4 KiB: fewer of them to split and link as a
            // long recording goes in, and fewer for a query to read. Set before the first table.
            execute("PRAGMA page_size = " + std::to_string(kPageBytes));
            makeSchema(moreSchema);
        }
        else if (found == 0)
            throw DatabaseError("it is a database of another program");
        else if (found > kDatabaseSchemaVersion)
            throw DatabaseError("its tables are of version " + std::to_string(found) +
                                ", newer than this program's " + std::to_string(kDatabaseSchemaVersion));
        else if (found < kDatabaseSchemaVersion)
            throw DatabaseError("its tables are of version " + std::to_string(found) +
                                ", older than this program's " + std::to_string(kDatabaseSchemaVersion) +
                                "; write the recordings into a new database");
        // The journal stays SQLite's own rollback journal, synced in full at each commit, which
        // no crash or power cut can leave half written. The pages of a new recording lie beyond
        // the database's end and need no copy in it, where a write-ahead log would take each of
        // them twice (into the log, then back into the database).
        // The bound on the memory of an import: the changed pages beyond it go to the file before
        // the commit. Counted in pages of the database's size, so set once that size is known.
        execute("PRAGMA cache_size = -" + std::to_string(kCacheKiB));
    } catch (...) {
        sqlite3_close(database_);
        database_ = nullptr;
        throw;
    }
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close(database_);
}

void SqliteDatabase::writeChangedPages()
{
    if (sqlite3_db_cacheflush(database_) != SQLITE_OK)
        throw DatabaseError(sqlite3_errmsg(database_));
}

void SqliteDatabase::deleteRecording(std::int64_t recordingId)
{
    // Every table whose rows name a recording, as the schema declares them: the foreign keys
    // are not enforced on this connection (checking each row's recording would cost more than
    // the row), so the rows go table by table.
    SqliteStatement tables(database_, "SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                      "sql LIKE '%REFERENCES recordings(id) ON DELETE CASCADE%'");
    // The live values go with their range in live_data_ranges, by the schema's trigger.
    std::vector<std::string> names;
    while (tables.step())
        names.push_back(tables.columnText(0));
    for (const std::string& name : names) {
        SqliteStatement remove(database_, "DELETE FROM \"" + name + "\" WHERE recording_id = ?1");
        remove.bind(1, recordingId);
        remove.run();
    }
    SqliteStatement remove(database_, "DELETE FROM recordings WHERE id = ?1");
    remove.bind(1, recordingId);
    remove.run();
}

std::int64_t SqliteDatabase::lastInsertId() const noexcept
{
    return sqlite3_last_insert_rowid(database_);
}

void SqliteDatabase::execute(std::string_view sql)
{
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(database_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : sqlite3_errmsg(database_);
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

void SqliteDatabase::makeSchema(std::string_view moreSchema)
{
    // Another program making the same new database at once waits here, and then finds it made.
    Transaction transaction(*this);
    SqliteStatement tables(database_, "SELECT count(*) FROM sqlite_schema");
    tables.step();
    const bool stillEmpty = tables.columnInt(0) == 0;
    tables.reset();
    if (stillEmpty) {
        execute(kRecordingTables);
        execute(moreSchema);
        execute("PRAGMA user_version = " + std::to_string(kDatabaseSchemaVersion));
    }
    transaction.commit();
}

SqliteDatabase::Transaction::Transaction(SqliteDatabase& database) : database_(database)
{
    database_.execute("BEGIN IMMEDIATE");
}

SqliteDatabase::Transaction::~Transaction()
{
    if (open_)
        sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::Transaction::commit()
{
    database_.execute("COMMIT");
    open_ = false;
}

} // namespace quillon
