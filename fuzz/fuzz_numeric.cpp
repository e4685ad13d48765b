// Numeric setting texts: NumericValue reads the leading number of any text, rounds to the
// nearest whole number (halves to even) and saturates; a plain number reads as its value; the
// start-up settings built on it agree with it.
#include "FuzzSupport.h"

#include "core/SettingValue.h"
#include "core/TextUtil.h"
#include "desktop/StartWithSystem.h"
#include "desktop/WindowRules.h"

#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const int value = TextUtil::NumericValue(text);

    // The number ends where the text stops being a number: a letter after it changes nothing.
    FUZZ_CHECK(TextUtil::NumericValue(text + u'z') == value);
    FUZZ_CHECK(TextUtil::NumericValue(QStringLiteral("z") + text) == 0);
    // A value's own text reads as the value.
    FUZZ_CHECK(TextUtil::NumericValue(QString::number(value)) == value);

    if (TextUtil::IsPlainNumber(text)) {
        const QString trimmed = TextUtil::TrimBlanks(text);
        bool ok = false;
        const double exact = trimmed.toDouble(&ok);
        if (ok && std::isfinite(exact)) {
            if (exact >= std::numeric_limits<int>::max())
                FUZZ_CHECK(value == std::numeric_limits<int>::max());
            else if (exact <= std::numeric_limits<int>::min())
                FUZZ_CHECK(value == std::numeric_limits<int>::min());
            else
                FUZZ_CHECK(std::fabs(static_cast<double>(value) - exact) <= 0.5 + 1e-9 * std::fabs(exact));
        }
        FUZZ_CHECK(TextUtil::IsPlainNumber(QString::number(value)));
    }

    // The start-up setting: ticked for every value but 0, the tray start only for 1, and the
    // toggled value is never negative.
    const qint64 stored = ConfigSettings::startUp.parse(text);
    FUZZ_CHECK(stored == value);
    FUZZ_CHECK(WindowRules::startUpTicked(stored) == (value != 0));
    int trayAsked = 0;
    const auto tray = [&trayAsked](bool available) {
        return [&trayAsked, available] { return ++trayAsked, available; };
    };
    FUZZ_CHECK((WindowRules::firstWindow(stored, tray(true)) == WindowRules::FirstWindow::MainWindowInTray) ==
               (value == 1));
    FUZZ_CHECK(WindowRules::firstWindow(stored, tray(false)) == WindowRules::FirstWindow::PasswordWindow);
    // The desktop is asked only when the answer decides.
    FUZZ_CHECK(trayAsked == (value == 1 ? 2 : 0));
    const qint64 toggled = StartWithSystem::toggledValue(stored);
    FUZZ_CHECK(toggled >= 0);
    FUZZ_CHECK(TextUtil::NumericValue(QString::number(toggled)) ==
               qMin<qint64>(toggled, std::numeric_limits<int>::max()));
    return 0;
}
