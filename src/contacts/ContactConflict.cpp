/*
 * Builds the texts for a save that met another desk's change, and the values the boxes get when
 * the user keeps the typed ones. changedMessage and merged both weigh three states of one contact
 * (as shown, as now stored, as typed) and both start at field 1, so neither compares the name.
 */
#include "contacts/ContactConflict.h"

#include "core/TextUtil.h"

namespace {

QString bare(const QString& text) {
    return TextUtil::TrimBlanks(text);
}

QString quoted(const QString& text) {
    return text.isEmpty() ? QStringLiteral("（空）") : u'“' + text + u'”';
}

} // namespace

namespace ContactConflict {

QStringList changedButtons() {
    return {QStringLiteral("显示现有资料"), QStringLiteral("保留我的输入")};
}

QStringList removedButtons() {
    return {QStringLiteral("另存为新联系人"), QStringLiteral("放弃修改")};
}

QString changedMessage(const ContactRecord& shown, const ContactRecord& now, const ContactRecord& typed) {
    QStringList lines;
    for (int k = 1; k < kContactFieldCount; ++k) {
        if (bare(shown[k]) == bare(now[k]))
            continue;
        QString line = QStringLiteral("  %1：%2 → %3").arg(contactCaption(k), quoted(bare(shown[k])), quoted(bare(now[k])));
        // The typed value is quoted only where it differs from what was shown, so an untouched box
        // is not marked as the user's change.
        if (bare(typed[k]) != bare(shown[k]))
            line += QStringLiteral("（您也改动了此项，您输入的是%1）").arg(quoted(bare(typed[k])));
        lines.append(line);
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("  （内容与您看到时相同，只是已被重新保存）"));
    return QStringLiteral("资料没有保存：在您修改期间，另一台电脑修改了此联系人：\n%1\n\n"
                          "“显示现有资料”：放弃您的输入，显示此联系人现在的资料。\n"
                          "“保留我的输入”：您改动过的项目保留您的输入，其余项目换成现在的资料；"
                          "请检查后再点击“保存”。")
        .arg(lines.join(u'\n'));
}

QString removedMessage() {
    return QStringLiteral("资料没有保存：在您修改期间，另一台电脑删除了此联系人。\n\n"
                          "“另存为新联系人”：把您输入的资料作为一个新联系人保存。\n"
                          "“放弃修改”：不保存您的输入。");
}

ContactRecord merged(const ContactRecord& shown, const ContactRecord& now, const ContactRecord& typed) {
    ContactRecord result = typed;
    // With shown A and now B, typed A gives B, while typed C stays C. The name is outside the loop
    // and stays as typed.
    for (int k = 1; k < kContactFieldCount; ++k)
        if (bare(typed[k]) == bare(shown[k]))
            result[k] = bare(now[k]);
    return result;
}

} // namespace ContactConflict
