/*
 * Wraps the SQLite C API so every failure becomes a SqliteError carrying the primary result code,
 * message and system error number. SqliteDatabase owns one connection and checks results.
 * SqliteStatement borrows that connection to bind, step and read columns, and resets itself when a
 * run ends. SqliteTransaction opens with BEGIN IMMEDIATE and rolls back unless committed.
 * Statements must be destroyed before their database.
 */
#include "sqlite.h"

#include <sqlite3.h>

namespace orvane {

SqliteError::SqliteError(int code, const std::string& message, int systemError)
    : std::runtime_error(message), code_(code & 0xff), systemError_(systemError) {}

SqliteDatabase::SqliteDatabase(const std::string& path) {
    const int result =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails. Its message is read from that
        // handle, and the handle is then closed so it does not leak.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        const int systemError = db_ ? sqlite3_system_errno(db_) : 0;
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(result, message, systemError);
    }
    // Extended codes are off, so results stay primary codes.
    sqlite3_extended_result_codes(db_, 0);
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(db_);
}

void SqliteDatabase::check(int result) {
    // step returns SQLITE_ROW and SQLITE_DONE, and both count as success.
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        throw SqliteError(result, sqlite3_errmsg(db_), sqlite3_system_errno(db_));
}

void SqliteDatabase::exec(const char* sql) {
    check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

std::int64_t SqliteDatabase::queryInteger(const char* sql) {
    SqliteStatement statement(*this, sql);
    // Returns 0 when the query yields no row.
    return statement.step() ? statement.integer(0) : 0;
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
    return SqliteStatement(*this, sql);
}

SqliteStatement::SqliteStatement(SqliteDatabase& db, std::string_view sql) : db_(&db) {
    db.check(sqlite3_prepare_v3(db.handle(), sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &statement_, nullptr));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(other.statement_) {
    // Nulling the source leaves a single owner; finalizing a null statement does nothing.
    other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::bind(int parameter, std::int64_t value) {
    db_->check(sqlite3_bind_int64(statement_, parameter, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int parameter, std::string_view text) {
    // SQLITE_TRANSIENT makes the library copy the bytes, so the caller's buffer need not outlive
    // the bind.
    db_->check(
        sqlite3_bind_text(statement_, parameter, text.data(), int(text.size()), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int parameter, std::span<const std::uint8_t> bytes) {
    db_->check(sqlite3_bind_blob(statement_, parameter, bytes.data(), int(bytes.size()),
                                 SQLITE_TRANSIENT));
    return *this;
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    // The statement is reset on both done and error, so the next run starts from the top; check
    // then throws for an error.
    sqlite3_reset(statement_);
    db_->check(result);
    return false;
}

void SqliteStatement::run() {
    while (step()) {
    }
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    // A NULL column yields an empty string.
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               std::size_t(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

std::span<const std::uint8_t> SqliteStatement::blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    return {bytes, std::size_t(sqlite3_column_bytes(statement_, column))};
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) {
    // IMMEDIATE takes the write lock at once, so a busy file fails here rather than partway
    // through the writes.
    db_.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // A destructor cannot throw, so the rollback's result is ignored.
    if (open_)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    // If COMMIT throws, open_ stays true and the destructor rolls back.
    db_.exec("COMMIT");
    open_ = false;
}

} // namespace orvane
