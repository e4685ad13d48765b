// Another desk on the same shared book, in a process of its own: it opens the book at the given
// address, does what its arguments say, one change after another, and ends. Tests run it beside
// the desk they watch.
//   velmora_test_desk URL add NAME [COMPANY] | set NAME FIELD VALUE | delete NAME
//                         | history NAME TEXT | remind NAME DATE MEMO
// FIELD is a field's number (1 company ... 11 home phone). Exit status 0 when every step was saved.

#include "book/CustomerBook.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

int fail(const QString& error) {
    QTextStream(stderr) << error << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return fail(QStringLiteral("usage: velmora_test_desk URL COMMAND ARGS"));
    const ServerAddressParsed parsed = ServerAddress::parse(args.takeFirst());
    if (!parsed.address)
        return fail(parsed.error);
    std::unique_ptr<CustomerBook> book = CustomerBook::openServer(*parsed.address, QDate::currentDate(), QStringLiteral("other-desk"));
    ContactStore& contacts = book->contacts();
    const ContactStore::LoadResult loaded = contacts.load();
    if (!loaded.ok)
        return fail(loaded.error);
    const QString command = args.value(0);
    const QString name = args.value(1);
    StoreResult result;
    if (command == u"add") {
        ContactRecord fields;
        fields[kName] = name;
        fields[kCompany] = args.value(2);
        result = contacts.add(fields).result;
    } else if (command == u"set") {
        const ContactId id = contacts.firstNamed(name);
        const int field = args.value(2).toInt();
        if (id == 0 || field <= 0 || field >= kContactFieldCount)
            return fail(QStringLiteral("no such contact or field"));
        ContactRecord fields = contacts.fields(id);
        fields[field] = args.value(3);
        result = contacts.modify(id, contacts.version(id), fields);
    } else if (command == u"delete") {
        result = contacts.remove({contacts.firstNamed(name)}).result;
    } else if (command == u"history") {
        result = book->histories().addEntry(name, args.value(2));
    } else if (command == u"remind") {
        result = book->reminders().add(name, args.value(2), args.value(3));
    } else {
        return fail(QStringLiteral("unknown command ") + command);
    }
    return result.ok ? 0 : fail(result.error);
}
