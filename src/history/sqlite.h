#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

// A failed SQLite call: its primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...), the
// library's message, and the system's error number behind it, 0 when none.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message, int systemError = 0);
    int code() const { return code_; }
    int systemError() const { return systemError_; }

private:
    int code_;
    int systemError_;
};

class SqliteStatement;

// One connection, closed with the object. Every failure throws SqliteError.
class SqliteDatabase {
public:
    // Opens (and creates when missing) the file for reading and writing.
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs statements without results.
    void exec(const char* sql);
    // The first column of the first row of a query returning one integer.
    std::int64_t queryInteger(const char* sql);
    SqliteStatement prepare(std::string_view sql);
    // Throws the connection's latest error when `result` is not SQLITE_OK.
    void check(int result);
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement, reset for the next run after each. Parameters count from 1,
// columns from 0.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;

    SqliteStatement& bind(int parameter, std::int64_t value);
    SqliteStatement& bind(int parameter, std::string_view text);
    SqliteStatement& bindBlob(int parameter, std::span<const std::uint8_t> bytes);
    // True while a row is there to read; false when done (the statement is then reset).
    bool step();
    // Runs a statement without results to its end.
    void run();
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::span<const std::uint8_t> blob(int column) const;
    void reset();

private:
    SqliteDatabase* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit().
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDatabase& db_;
    bool open_ = true;
};

} // namespace orvane
