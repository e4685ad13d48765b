/*
 * Creates, checks and upgrades the velmora schema in PostgreSQL and grants a role the rights to
 * work with it. The public functions start from bookVersion, except grantStaff: check turns the
 * version into a refusal or an empty text, init takes a database without a book, and upgrade takes
 * a book below kLatest. Both then use migrate, which runs the statements of each missing version
 * and stamps its number, all in one transaction. init calls grantStaff afterwards when a role is
 * named.
 */
#include "serverstore/ServerSchema.h"

#include "serverstore/ServerConnection.h"
#include "store/ContactRecord.h"
#include "reminders/ReminderRecord.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// A field's limit as the files have it: so many bytes of code page 936 (PostgreSQL's GBK).
QString byteLimit(const QString& column, int bytes) {
    // Bytes are counted, not characters: a limit of 4 admits four ASCII letters or two Chinese
    // characters. A character that GBK lacks makes convert_to raise an error, so such a row is
    // refused as well.
    return QStringLiteral("CHECK (octet_length(convert_to(%1, 'GBK')) <= %2)").arg(column).arg(bytes);
}

QString contactColumns() {
    // The order must match kContactFields, since name and width are paired by index, and also the
    // field array in the trigger of migration 2. Widths are read when the migration runs: altering
    // one changes the books created from then on, while existing books keep their old limit.
    static const char* const names[kContactFieldCount] = {"name", "company", "department", "job",
                                                           "address", "home_page", "email", "zip_code",
                                                           "phone", "cell_phone", "fax", "home_phone"};
    QStringList columns;
    for (int k = 0; k < kContactFieldCount; ++k) {
        const QString column = QLatin1String(names[k]);
        columns.append(QStringLiteral("%1 text NOT NULL DEFAULT '' %2").arg(column, byteLimit(column, kContactFields[k].width)));
    }
    return columns.join(QStringLiteral(",\n  "));
}

// Migration n takes a book from version n - 1 to n. Published migrations never change.
QStringList migration(int version) {
    // The statements run in list order, so the schema comes before its tables and each table
    // before its indexes.
    if (version == 1)
        return {
            QStringLiteral("CREATE SCHEMA velmora"),
            QStringLiteral("CREATE TABLE velmora.book (schema_version integer NOT NULL)"),
            QStringLiteral("INSERT INTO velmora.book (schema_version) VALUES (0)"),
            // The identity is also the order of the book: a new contact comes after every other,
            // as a new record after the last one of the file.
            QStringLiteral("CREATE TABLE velmora.contacts (\n  id serial PRIMARY KEY,\n"
                           "  version bigint NOT NULL DEFAULT 1,\n  %1\n)")
                .arg(contactColumns()),
            QStringLiteral("CREATE TABLE velmora.reminders (\n  id bigserial PRIMARY KEY,\n"
                           "  name text NOT NULL %1,\n  filed_name text NOT NULL,\n"
                           "  day text NOT NULL %2,\n  memo text NOT NULL %3\n)")
                .arg(byteLimit(QStringLiteral("name"), ReminderRecord::kNameWidth),
                     byteLimit(QStringLiteral("day"), ReminderRecord::kDateWidth),
                     byteLimit(QStringLiteral("memo"), ReminderRecord::kMemoWidth)),
            QStringLiteral("CREATE INDEX reminders_filed_name ON velmora.reminders (filed_name, id)"),
            QStringLiteral("CREATE INDEX reminders_day ON velmora.reminders (rtrim(day), id)"),
            QStringLiteral("CREATE TABLE velmora.history_entries (\n  id bigserial PRIMARY KEY,\n"
                           "  customer text NOT NULL,\n  entry text NOT NULL\n)"),
            QStringLiteral("CREATE INDEX history_entries_customer ON velmora.history_entries (customer, id)"),
            QStringLiteral("CREATE TABLE velmora.calls (\n  id bigserial PRIMARY KEY,\n  desk text NOT NULL,\n"
                           "  day date NOT NULL,\n  entry text NOT NULL\n)"),
            QStringLiteral("CREATE INDEX calls_desk_day ON velmora.calls (desk, day, id)"),
        };
    // In a message, t is c, r or h for contacts, reminders or histories; op is the first letter of
    // INSERT, UPDATE or DELETE and is sent for contacts alone. PostgreSQL delivers equal messages
    // of one transaction once, so deleting five reminders under one name announces that name once.
    // Its default build limits a message to under 8000 bytes and raises an error beyond that,
    // which would undo the write too; keep this in mind when adding fields.
    if (version == 2)
        return {
            // Every desk listens on one channel. A contact's change carries the whole row, so a
            // desk applies it without asking the server again; the sender's backend tells a desk
            // its own changes. Sent at commit, so a change rolled back is never announced.
            QStringLiteral(
                "CREATE FUNCTION velmora.announce_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                "DECLARE\n  message json;\nBEGIN\n"
                "  IF TG_TABLE_NAME = 'contacts' THEN\n"
                "    IF TG_OP = 'DELETE' THEN\n"
                "      message := json_build_object('t', 'c', 'op', 'D', 'pid', pg_backend_pid(), 'id', OLD.id);\n"
                "    ELSE\n"
                "      message := json_build_object('t', 'c', 'op', left(TG_OP, 1), 'pid', pg_backend_pid(), "
                "'id', NEW.id, 'v', NEW.version, 'f', json_build_array(NEW.name, NEW.company, NEW.department, "
                "NEW.job, NEW.address, NEW.home_page, NEW.email, NEW.zip_code, NEW.phone, NEW.cell_phone, NEW.fax, "
                "NEW.home_phone));\n"
                "    END IF;\n"
                "  ELSIF TG_TABLE_NAME = 'reminders' THEN\n"
                "    message := json_build_object('t', 'r', 'pid', pg_backend_pid(), 'name', "
                "CASE WHEN TG_OP = 'DELETE' THEN OLD.filed_name ELSE NEW.filed_name END);\n"
                "  ELSE\n"
                "    message := json_build_object('t', 'h', 'pid', pg_backend_pid(), 'name', "
                "CASE WHEN TG_OP = 'DELETE' THEN OLD.customer ELSE NEW.customer END);\n"
                "  END IF;\n"
                "  PERFORM pg_notify('velmora_book', message::text);\n"
                "  RETURN NULL;\nEND\n$$"),
            QStringLiteral("CREATE TRIGGER contacts_announce AFTER INSERT OR UPDATE OR DELETE ON velmora.contacts "
                           "FOR EACH ROW EXECUTE FUNCTION velmora.announce_change()"),
            QStringLiteral("CREATE TRIGGER reminders_announce AFTER INSERT OR UPDATE OR DELETE ON velmora.reminders "
                           "FOR EACH ROW EXECUTE FUNCTION velmora.announce_change()"),
            QStringLiteral("CREATE TRIGGER history_announce AFTER INSERT OR UPDATE OR DELETE ON "
                           "velmora.history_entries FOR EACH ROW EXECUTE FUNCTION velmora.announce_change()"),
        };
    return {};
}

// Raise this together with a new branch in migration: for a number without one, migrate would run
// no statements and still stamp the book with it.
constexpr int kLatest = 2;

// A role's name cannot be a bound value: only plain names are taken, then quoted as names.
bool plainRoleName(const QString& role) {
    // One leading character plus up to 62 more makes 63, the length PostgreSQL keeps of a name by
    // default. A longer one would be shortened by the server and no longer equal the rolname that
    // grantStaff looks up.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return plainName.match(role).hasMatch();
}

QString roleNameRefusal(const QString& role) {
    return QStringLiteral("数据库用户名“%1”不可用：只能由字母、数字和下划线组成，且不以数字开头。").arg(role);
}

// The book's version; -1 when the database holds no book, nullopt with error when it cannot tell.
std::optional<int> bookVersion(ServerConnection& connection, QString& error) {
    // From the catalogs, which every role may read: a role without rights on the book is told
    // so below, not that there is no book.
    ServerConnection::Run exists = connection.run(QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
        "c.relnamespace WHERE n.nspname = 'velmora' AND c.relname = 'book')"));
    if (!exists.ok || !exists.query.next()) {
        error = exists.error;
        return std::nullopt;
    }
    // Kept apart from 0 and upward, so that callers can tell an absent book from an old one.
    if (!exists.query.value(0).toBool())
        return -1;
    ServerConnection::Run version = connection.run(QStringLiteral("SELECT schema_version FROM velmora.book"));
    if (!version.ok || !version.query.next()) {
        // An empty error means the query ran but the table held no row, which is reported as a
        // damaged version record.
        error = version.error.isEmpty() ? QStringLiteral("%1 的版本记录已损坏。").arg(connection.serverName()) : version.error;
        return std::nullopt;
    }
    return version.query.value(0).toInt();
}

ServerSchema::Outcome failed(const QString& error) {
    return {false, {}, error};
}

// Applies migrations after `from` up to the latest in one transaction: a failure leaves the book as it was.
ServerSchema::Outcome migrate(ServerConnection& connection, int from) {
    // begin gives no reason itself, so open is asked for one; the general message is used when it
    // has none.
    if (!connection.begin())
        return failed(connection.open().isEmpty() ? QStringLiteral("无法在%1上开始事务。").arg(connection.serverName())
                                                  : connection.open());
    // From 0 this runs migrations 1 and 2, from 1 just 2. PostgreSQL keeps CREATE statements
    // inside the transaction, so the rollbacks below also remove tables and triggers already made.
    for (int version = from + 1; version <= kLatest; ++version) {
        for (const QString& statement : migration(version)) {
            const ServerConnection::Run run = connection.run(statement);
            if (!run.ok) {
                connection.rollback();
                return failed(run.error);
            }
        }
        // The stamp follows the version's statements, because in migration 1 they are what creates
        // the table and the row it updates.
        const ServerConnection::Run stamp =
            connection.run(QStringLiteral("UPDATE velmora.book SET schema_version = ?"), {version});
        if (!stamp.ok) {
            connection.rollback();
            return failed(stamp.error);
        }
    }
    // Until this succeeds other desks still see the old version, so no desk meets a half-upgraded
    // book.
    if (!connection.commit())
        return failed(QStringLiteral("无法在%1上提交更改。").arg(connection.serverName()));
    return {};
}

} // namespace

namespace ServerSchema {

int latestVersion() {
    return kLatest;
}

QString check(ServerConnection& connection) {
    QString error;
    const std::optional<int> version = bookVersion(connection, error);
    // No value means the version could not be determined, which is different from -1, and the
    // database's own error is passed on.
    if (!version)
        return error;
    // Tested ahead of the upgrade case, as -1 is also below kLatest and would bring the advice to
    // upgrade a book that does not exist.
    if (*version < 0)
        return QStringLiteral("%1 不是 Velmora 客户资料库（数据库中没有客户资料表）。\n"
                              "请先由管理员运行：velmora-cli book init %2")
            .arg(connection.serverName(), connection.address().url());
    // A newer book is refused outright, since its tables may follow rules this program does not
    // know.
    if (*version > kLatest)
        return QStringLiteral("%1 的格式（第 %2 版）比本程序认识的（第 %3 版）新，请先升级本程序。")
            .arg(connection.serverName())
            .arg(*version)
            .arg(kLatest);
    if (*version < kLatest)
        return QStringLiteral("%1 的格式（第 %2 版）需要升级到第 %3 版，请先由管理员运行：velmora-cli book upgrade %4")
            .arg(connection.serverName())
            .arg(*version)
            .arg(kLatest)
            .arg(connection.address().url());
    return {};
}

Outcome init(ServerConnection& connection, const QString& staffRole) {
    // The role name is tested before anything is created; otherwise a bad one would come to light
    // after the book had been committed.
    if (!staffRole.isEmpty() && !plainRoleName(staffRole))
        return failed(roleNameRefusal(staffRole));
    QString error;
    const std::optional<int> version = bookVersion(connection, error);
    if (!version)
        return failed(error);
    // Any existing book is refused, an outdated one included; that one is a matter for upgrade.
    if (*version >= 0)
        return failed(QStringLiteral("%1 已经是 Velmora 客户资料库（第 %2 版），没有做任何更改。")
                          .arg(connection.serverName())
                          .arg(*version));
    Outcome outcome = migrate(connection, 0);
    if (!outcome.ok)
        return outcome;
    outcome.message = QStringLiteral("已在%1上建立客户资料库（第 %2 版）。").arg(connection.serverName()).arg(kLatest);
    if (!staffRole.isEmpty()) {
        // The book is already committed at this point, so when granting fails its error is
        // returned and the book stays.
        const Outcome staff = grantStaff(connection, staffRole);
        if (!staff.ok)
            return staff;
        outcome.message += u'\n' + staff.message;
    } else {
        outcome.message +=
            QStringLiteral("\n各工作台应使用只能读写资料、不能改动表结构的数据库用户连接，例如：\n"
                           "  velmora-cli book init URL --staff-role velmora_staff   （建立并授权该用户）\n"
                           "  psql -c \"\\password velmora_staff\"                      （为其设置密码）");
    }
    return outcome;
}

Outcome upgrade(ServerConnection& connection) {
    QString error;
    const std::optional<int> version = bookVersion(connection, error);
    if (!version)
        return failed(error);
    // check reads the version again and supplies the wording, here and for a newer book below, so
    // the same refusal is given in both places.
    if (*version < 0)
        return failed(check(connection));
    if (*version > kLatest)
        return failed(check(connection));
    // Reported as a success with a message, so running the upgrade twice does no harm.
    if (*version == kLatest)
        return {true, QStringLiteral("%1 已是最新格式（第 %2 版），不需要升级。").arg(connection.serverName()).arg(kLatest), {}};
    Outcome outcome = migrate(connection, *version);
    if (outcome.ok)
        outcome.message = QStringLiteral("%1 已从第 %2 版升级到第 %3 版。").arg(connection.serverName()).arg(*version).arg(kLatest);
    return outcome;
}

Outcome grantStaff(ServerConnection& connection, const QString& role) {
    if (!plainRoleName(role))
        return failed(roleNameRefusal(role));
    // Here the role is an ordinary value and can be bound; in the statements below it is a name
    // and has to be written into the text.
    ServerConnection::Run known = connection.run(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role});
    if (!known.ok)
        return failed(known.error);
    // Quoting keeps the case of the name. Unquoted, Staff would be folded to staff, and the role
    // granted to would not be the one looked up above.
    const QString quoted = u'"' + role + u'"';
    QStringList statements;
    // No row means no such role. One that exists is not altered beyond the grants: LOGIN is given
    // just to a role created here.
    const bool created = !known.query.next();
    if (created)
        statements.append(QStringLiteral("CREATE ROLE %1 LOGIN").arg(quoted));
    // Reading velmora.book lets a desk's check see the version, and the sequences are needed
    // because inserts draw their ids from them. The tables are listed by name and the sequences
    // are those existing now, so a migration that adds a table needs its grants added here and
    // given again to roles already in use.
    statements << QStringLiteral("GRANT USAGE ON SCHEMA velmora TO %1").arg(quoted)
               << QStringLiteral("GRANT SELECT ON velmora.book TO %1").arg(quoted)
               << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON velmora.contacts, velmora.reminders, "
                                 "velmora.history_entries, velmora.calls TO %1")
                      .arg(quoted)
               << QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA velmora TO %1").arg(quoted);
    // No transaction is begun here, so statements done before a failure can stay in force. Calling
    // again is possible: a role already created is found, and repeating a grant changes nothing.
    for (const QString& statement : statements) {
        const ServerConnection::Run run = connection.run(statement);
        if (!run.ok)
            return failed(run.error);
    }
    return {true,
            created ? QStringLiteral("已建立数据库用户 %1，并授予读写客户资料的权限（不能改动表结构）。\n"
                                     "请为其设置密码：psql -c \"\\password %1\"")
                          .arg(role)
                    : QStringLiteral("已授予数据库用户 %1 读写客户资料的权限（不能改动表结构）。").arg(role),
            {}};
}

} // namespace ServerSchema
