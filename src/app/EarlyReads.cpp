#include "app/EarlyReads.h"

#include "core/Settings.h"
#include "gui/DataPrivacy.h"

EarlyReads EarlyReads::start(const DataDir& data) {
    EarlyReads reads;
    reads.book = CustomerBook::open(data);
    reads.book->readAhead();
    // The walk over the folder is only wanted while the question about it was never answered.
    // A plain thread at the program's own priority, as the book's reads.
    if (!Settings().Contains(DataPrivacy::kSettingKey))
        reads.dataOpenToOthers =
            std::async(std::launch::async, [root = data.root()] { return DataPrivacy(root).anyOpen(); });
    return reads;
}

std::unique_ptr<CustomerBook> EarlyReads::takeBook(const DataDir& data) {
    return book ? std::move(book) : CustomerBook::open(data);
}

std::optional<bool> EarlyReads::takeDataOpenToOthers() {
    return dataOpenToOthers.valid() ? std::optional(dataOpenToOthers.get()) : std::nullopt;
}
