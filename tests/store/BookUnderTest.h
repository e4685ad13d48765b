#pragma once

#include "book/CustomerBook.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

// One implementation of the customer book's stores, as the contract suite opens it: the same
// place opened again is the same book (a restart).
struct BookUnderTest {
    QString name;
    // Prepares an empty book at `place` (a fresh temporary folder); false when it cannot.
    std::function<bool(const QString& place)> create;
    std::function<std::unique_ptr<CustomerBook>(const QString& place, QDate day)> open;
};

// A contact with a name and, when given, a company and a phone: what the store cases add.
inline ContactRecord contact(const QString& name, const QString& company = QString(), const QString& phone = QString()) {
    ContactRecord r;
    r[kName] = name;
    r[kCompany] = company;
    r[kPhone] = phone;
    return r;
}

// Every implementation this build can run.
QList<BookUnderTest> booksUnderTest();
