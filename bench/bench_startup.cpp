// Loading the contact book and starting the main window.
#include "app/FrmMain.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "core/Cp936.h"
#include "flatstore/ContactBook.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"

#include <QMenu>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QByteArray bookBytes(int contacts) {
    QByteArray data;
    const int widths[] = {20, 30, 10, 10, 40, 40, 30, 6, 16, 16, 16, 16};
    for (int i = 0; i < contacts; ++i) {
        const QString fields[] = {QStringLiteral("客户%1").arg(i),
                                  QStringLiteral("北京华远商贸有限公司"),
                                  QStringLiteral("销售部"),
                                  QStringLiteral("经理"),
                                  QStringLiteral("北京市朝阳区建国路%1号").arg(i),
                                  QStringLiteral("www.example.com"),
                                  QStringLiteral("c%1@example.com").arg(i),
                                  QStringLiteral("100022"),
                                  QStringLiteral("010%1").arg(65000000 + i),
                                  QStringLiteral("139%1").arg(10000000 + i),
                                  QString(),
                                  QString()};
        for (int k = 0; k < 12; ++k)
            data += Cp936::fixedField(fields[k], widths[k]);
    }
    return data;
}

struct Folder {
    explicit Folder(int contacts) {
        QDir().mkpath(dir.filePath(QStringLiteral("Data")));
        QFile f(dir.filePath(QStringLiteral("Data/Person.txt")));
        f.open(QIODevice::WriteOnly);
        f.write(bookBytes(contacts));
        // Private, as the program makes it: a folder open to others would bring a question.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(dir.filePath(QStringLiteral("Data")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    DataDir data() const { return DataDir(dir.filePath(QStringLiteral("Data"))); }
    QTemporaryDir dir;
};

// LoadContacts and the list fill for a book of 5000 contacts.
void BM_LoadContactsAndFillList(benchmark::State& state) {
    Folder folder(5000);
    int argc = 1;
    char name[] = "velmora";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    auto* panel = new RecordPanel(&window);
    auto* menu = new QMenu(&window);
    for (auto _ : state) {
        auto* list = new ListView(&window);
        ContactBook book(folder.data().personFile());
        ContactCommands commands(&window, panel, list, menu, &book);
        commands.view().AddContactColumns();
        benchmark::DoNotOptimize(commands.LoadContacts());
        list->ItemsUpdate();
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadContactsAndFillList)->Unit(benchmark::kMillisecond);

// The file alone, without the list.
void BM_LoadContactsFile(benchmark::State& state) {
    Folder folder(5000);
    for (auto _ : state) {
        ContactBook book(folder.data().personFile());
        benchmark::DoNotOptimize(book.LoadContacts());
    }
}
BENCHMARK(BM_LoadContactsFile)->Unit(benchmark::kMillisecond);

// The whole start to the main window shown, for an empty book and for 5000 contacts: the
// application object (platform, fonts), the main window's load and its first showing.
void BM_StartToMainWindow(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int argc = 1;
        char name[] = "velmora";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        FrmMain w(folder.data());
        benchmark::DoNotOptimize(w.Form_Load());
        w.show();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_StartToMainWindow)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The customer menu's 查找重复客户 over 5000 contacts: from the click to the window shown with its
// groups and the first group's records (it is closed as soon as it shows).
void BM_OpenDuplicatesWindow(benchmark::State& state) {
    Folder folder(5000);
    int argc = 1;
    char name[] = "velmora";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FrmMain w(folder.data());
    if (!w.Form_Load()) {
        state.SkipWithError("load failed");
        return;
    }
    auto* open = w.findChild<QAction*>(QStringLiteral("mnuDuplicates"));
    for (auto _ : state) {
        QTimer::singleShot(0, [] {
            if (QWidget* window = QApplication::activeModalWidget())
                window->close();
        });
        open->trigger();
    }
}
BENCHMARK(BM_OpenDuplicatesWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Its own settings, with today's reminder prompt seen: a message box would wait for an answer.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));
    Settings(QStringLiteral("bench_startup")).SaveSetting(Settings::kViewRemind, QStringLiteral("Y"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
