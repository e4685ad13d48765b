/*
 * Shows a list of calls it is handed and passes a double-clicked row's number on as a signal; it
 * neither searches the logs nor dials. The constructor builds the empty window, and each
 * showCalls() replaces title, rows and problem text, so one window can serve several customers in
 * turn.
 */
#include "telephony/FrmCallHistory.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order has to match both the header labels and the strings each row is built from, since
// cells are addressed by these values.
enum Column { kDay, kTime, kDirection, kNumber, kDesk };

} // namespace

FrmCallHistory::FrmCallHistory(QWidget* owner)
    : QDialog(owner), lvCalls_(new QTreeWidget(this)), lblNote_(new QLabel(noteText(), this)),
      lblProblem_(new QLabel(this)), cmdExit_(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("frmCallHistory"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    lvCalls_->setObjectName(QStringLiteral("lvCalls"));
    lvCalls_->setAccessibleName(QStringLiteral("通话记录"));
    lvCalls_->setRootIsDecorated(false);
    lvCalls_->setUniformRowHeights(true);
    lvCalls_->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("来/去电"),
                               QStringLiteral("号码"), QStringLiteral("工作台")});
    lvCalls_->setToolTip(QStringLiteral("双击回拨"));
    lblNote_->setObjectName(QStringLiteral("lblNote"));
    lblNote_->setWordWrap(true);
    lblProblem_->setObjectName(QStringLiteral("lblProblem"));
    lblProblem_->setWordWrap(true);
    lblProblem_->setStyleSheet(QStringLiteral("color: #b00000"));
    lblProblem_->hide();
    cmdExit_->setObjectName(QStringLiteral("cmdExit"));
    // A push button in a dialog is an auto-default one otherwise, and Enter in the list would
    // close the window.
    cmdExit_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdExit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvCalls_, 1);
    layout->addWidget(lblProblem_);
    layout->addWidget(lblNote_);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(lvCalls_, &QTreeWidget::itemDoubleClicked, this, &FrmCallHistory::lvCalls_DoubleClick);
    connect(cmdExit_, &QPushButton::clicked, this, &QDialog::close);
}

QString FrmCallHistory::noteText() {
    return QStringLiteral("日期是记录这次通话的日志文件的日期，即程序启动的那一天：午夜之后的通话记在前一天。"
                          "时间按日志写下的样子显示（旧版 Windows 程序按当时系统的区域格式书写）。双击一行即可回拨。");
}

void FrmCallHistory::showCalls(const QString& customer, const QList<CustomerCalls::Call>& calls,
                               const QString& problem) {
    setWindowTitle(QStringLiteral("通话记录 - %1").arg(customer));
    lvCalls_->clear();
    bool desks = false;
    QList<QTreeWidgetItem*> items;
    items.reserve(calls.size());
    for (const CustomerCalls::Call& call : calls) {
        auto* item = new QTreeWidgetItem({call.day.toString(Qt::ISODate), call.time,
                                          CustomerCalls::directionText(call.incoming), call.number, call.desk});
        items.append(item);
        desks = desks || !call.desk.isEmpty();
    }
    // The tree takes ownership of the rows here, and clear() deletes them at the next showCalls().
    // Adding them in one call spares the view an update for each row.
    lvCalls_->addTopLevelItems(items);
    // The desk column only on a shared book.
    lvCalls_->setColumnHidden(kDesk, !desks);
    for (int column = kDay; column <= kNumber; ++column)
        lvCalls_->resizeColumnToContents(column);
    // "No calls" is claimed only when nothing went wrong in reading; with a problem given, an
    // empty list may just mean unread logs, so the problem is shown instead. With calls and no
    // problem the text is empty and the label hides.
    lblProblem_->setText(calls.isEmpty() && problem.isEmpty() ? QStringLiteral("没有这位客户的通话记录。") : problem);
    lblProblem_->setVisible(!lblProblem_->text().isEmpty());
}

// The number is read back from the row's cell, so that column must hold it exactly as it is to be
// dialled.
void FrmCallHistory::lvCalls_DoubleClick(QTreeWidgetItem* item) {
    if (item)
        emit dialBackRequested(item->text(kNumber));
}
