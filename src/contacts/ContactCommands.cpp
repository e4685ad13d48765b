#include "contacts/ContactCommands.h"

#include "app/Dialogs.h"
#include "app/ListView.h"
#include "common/TextUtil.h"
#include "contacts/RecordPanel.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>

ContactCommands::ContactCommands(QWidget* window, RecordPanel* panel, ListView* list, QMenu* customerMenu,
                                 ContactBook* book)
    : QObject(window), window_(window), panel_(panel), list_(list), customerMenu_(customerMenu), book_(book) {
    connect(list_, &ListView::ItemClick, this, &ContactCommands::ListView1_ItemClick);
    connect(list_, &ListView::MouseUp, this, &ContactCommands::ListView1_MouseUp);
}

void ContactCommands::AddContactColumns() {
    for (int k = 0; k < kContactFieldCount; ++k)
        list_->addColumn(contactCaption(k), kContactFields[k].columnTwips);
}

bool ContactCommands::LoadContacts() {
    const ContactBook::LoadResult result = book_->LoadContacts();
    if (!result.ok) {
        Dialogs::instance().message(window_, result.error, Dialogs::Icon::Stop);
        return false;
    }
    const ContactTable& table = book_->table();
    QList<QStringList> rows;
    QList<int> tags;
    rows.reserve(table.count());
    tags.reserve(table.count());
    for (int n = 1; n <= table.count(); ++n) {
        rows.append(book_->listRow(n));
        tags.append(n);
    }
    list_->addRows(rows, tags);
    if (result.droppedRecords > 0)
        Dialogs::instance().message(
            window_,
            QStringLiteral("客户资料文件 %1 中的记录超过 %2 条，只显示了前 %2 条。\n其余 %3 条记录仍保存在文件中，本次运行不会改写该文件。")
                .arg(QDir::toNativeSeparators(book_->path()))
                .arg(ContactTable::kCapacity)
                .arg(result.droppedRecords),
            Dialogs::Icon::Information);
    return true;
}

void ContactCommands::SaveContacts() {
    const ContactBook::WriteResult result = book_->SaveContacts(list_->rowCount());
    if (!result.ok)
        Dialogs::instance().message(window_, result.error, Dialogs::Icon::Stop);
}

void ContactCommands::showCustomer(const QStringList& cells) {
    panel_->setTexts(cells);
    emit customerShown(TextUtil::TrimBlanks(panel_->nameBox()->text()));
}

void ContactCommands::ListView1_ItemClick(int index) {
    panel_->LockPanel();
    showCustomer(list_->rowCells(index));
}

void ContactCommands::ListView1_MouseUp(int button, int, int x, int y) {
    if (button == 2)
        customerMenu_->popup(list_->viewport()->mapToGlobal(QPoint(x, y)));
}
