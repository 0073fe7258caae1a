#pragma once

// The SQLite database that a garage of recordings is exported into: one connection through
// SQLite's own library, its prepared statements, and the transaction in which each recording
// goes in whole or not at all. Every failure of the library is a DatabaseError with its text.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillon {

// The version of the tables and views, kept in PRAGMA user_version: raised whenever a table or
// column is added, renamed or removed or changes its meaning. A database of an older version is
// refused as one of a newer is: its tables lack what this program writes.
inline constexpr int kDatabaseSchemaVersion = 5;

class DatabaseError : public std::exception {
public:
    explicit DatabaseError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// One prepared statement. Parameters are numbered from 1; run() steps it to its end and makes
// it ready for the next row, so that one statement inserts every row of a table.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bindText(int index, std::string_view text);
    // The same for a text that stays where it is until the statement has run.
    void bindTextKept(int index, std::string_view text);
    void bindBlob(int index, const void* bytes, std::size_t count);
    // The same for bytes that stay where they are until the statement has run.
    void bindBlobKept(int index, const void* bytes, std::size_t count);
    void bindNull(int index);

    // Steps once: true while a row is there to read.
    bool step();
    // Steps to the end and makes the statement ready to run again; the parameters stay bound,
    // so each row binds every one of them.
    void run();
    // Resets the statement and clears its parameters.
    void reset();
    // Makes every parameter NULL.
    void clearBindings() noexcept;
    std::int64_t columnInt(int column) const;
    std::string columnText(int column) const;

private:
    [[noreturn]] void fail() const;

    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

// Rows of one table inserted many at a time: each statement inserts kRows rows, which costs a
// fraction of a statement per row. A row's cells are kept until its batch goes in, texts in
// place (up to kTextSize bytes each, longer ones on the heap), so that adding a row allocates
// nothing.
class SqliteBatch {
public:
    static constexpr std::size_t kRows = 64;
    static constexpr std::size_t kTextSize = 48;

    // table: its name, followed by the names of the columns in parentheses where the rows give
    // only some of them (the others take their defaults).
    SqliteBatch(sqlite3* database, std::string_view table, std::size_t columns);
    SqliteBatch(const SqliteBatch&) = delete;
    SqliteBatch& operator=(const SqliteBatch&) = delete;

    // The cells of the row being added, by column from 1; a cell not set is NULL.
    void set(std::size_t column, std::int64_t value) noexcept;
    void set(std::size_t column, double value) noexcept;
    void setText(std::size_t column, std::string_view text);
    // Bytes, up to kTextSize of them.
    void setBlob(std::size_t column, const std::uint8_t* bytes, std::size_t count) noexcept;
    // A text that is a number (an integer, or a decimal) as that number, any other text as
    // text, and an empty one as NULL: the values that the handheld keeps as texts.
    void setValueText(std::size_t column, std::string_view text);
    // Ends the row; a full batch goes in.
    void endRow();
    // Puts in the rows still kept.
    void finish();

private:
    // A cell in 64 bytes, so that a batch's cells take few cache lines; a text longer than
    // kTextSize bytes is kept in longTexts_ at the cell's place.
    struct Cell {
        enum class Kind : std::uint8_t { null, integer, real, text, longText, blob } kind = Kind::null;
        std::uint8_t length = 0;
        union {
            std::int64_t integer = 0;
            double real;
        };
        char text[kTextSize];
    };

    Cell& cell(std::size_t column) noexcept { return cells_[rows_ * columns_ + column - 1]; }
    void insert(SqliteStatement& statement, std::size_t rows);
    static std::string insertSql(std::string_view table, std::size_t columns, std::size_t rows);

    sqlite3* database_;
    std::string table_;
    std::size_t columns_;
    std::size_t rows_ = 0; // rows kept
    std::vector<Cell> cells_;
    std::vector<std::string> longTexts_;
    SqliteStatement full_;
};

class SqliteDatabase {
public:
    // Opens the database at path, making it when it does not exist. An empty database gets the
    // tables of the recordings' data and moreSchema (the tables of what is computed from them)
    // and the schema version; a database of this schema is opened as it is. Raised: a file
    // that is no SQLite database, a database of another program, or one of a newer schema.
    SqliteDatabase(const std::string& path, std::string_view moreSchema);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void execute(std::string_view sql);
    // Writes the pages that the open transaction changed so far into the file (as a large
    // transaction does when they no longer fit in the cache), each journalled first.
    void writeChangedPages();
    // Removes a recording and every row that names it.
    void deleteRecording(std::int64_t recordingId);
    // The row id of the last row inserted.
    std::int64_t lastInsertId() const noexcept;
    sqlite3* handle() const noexcept { return database_; }
    const std::string& path() const noexcept { return path_; }

    // The transaction of one recording: begun at construction (holding the database for
    // writing at once, so that another writer waits or fails here and not halfway), committed
    // by commit(), rolled back when destroyed before that.
    class Transaction {
    public:
        explicit Transaction(SqliteDatabase& database);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        SqliteDatabase& database_;
        bool open_ = true;
    };

private:
    void makeSchema(std::string_view moreSchema);

    std::string path_;
    sqlite3* database_ = nullptr;
};

// The tables of the recordings and their data, as created in a new database.
std::string_view recordingTablesSchema() noexcept;

} // namespace quillon
