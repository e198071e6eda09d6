// The main window's timers: autosave copies by category and name, the automatic log-off with
// an injected clock and the practice program's idle question (through its stand-in).
#include "platform/system/clock.h"
#include "tests/editor/documents/document_window_fixture.h"
#include "tools/practice_standin/practice_stand_in.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace {

using Timers = DocumentWindowFixture;

TEST(AutosaveCopyName, StaysOneFileNameInItsFolder) {
    struct Case {
        const char* fileName;
        const char* caption;
        int number;
        const char* expected;
    };
    const Case cases[] = {
        {"Smith.skd", "", 0, "Smith.fbk"},
        {"smith.SKD", "", 0, "smith.fbk"},
        {"copy.fbk", "", 0, "copy.fbk.fbk"},
        {"Untitled", "Untitled", 3, "Untitled~3.fbk"},
        {"", "UNTITLED", 1, "UNTITLED~1.fbk"},
        {"../../etc/passwd", "", 0, "passwd.fbk"},
        {"a\\..\\b.skd", "", 0, "b.fbk"},
        {"..", "", 0, "__.fbk"},
        {"x\x01y:z*?.skd", "", 0, "x_y_z__.fbk"},
        {"Untitled", "Doe/../..", 2, "__~2.fbk"},
        {"Untitled", "a<b>|\"c", 0, "a_b___c~0.fbk"},
    };
    // Both inputs go into the failure message, since most rows share an empty caption.
    for (const Case& c : cases)
        EXPECT_EQ(TformSKWMain::AutosaveCopyName(QString::fromLatin1(c.fileName),
                                                 QString::fromLatin1(c.caption), c.number),
                  QString::fromLatin1(c.expected))
            << c.fileName << " / " << c.caption;
}

// Each category's documents get a copy in that category's folder, and a document without a
// category goes to the Letter folder. A file name with ../ parts still lands in the Note folder as
// Escape.fbk, and no .fbk file may appear directly in DataPath.
TEST_F(Timers, AutosaveCopiesEveryCategoryIntoItsFolder) {
    struct Doc {
        QString category, fileName;
        bool copied;
    };
    const QList<Doc> docs{
        {category::Letter, "Smith.skd", true},   {category::Document, "Form.skd", true},
        {category::Narrative, "N1.skd", true},   {category::Note, "../../../Escape.skd", true},
        {category::Template, "T.skd", true},     {QString(), "NoCategory.skd", true},
        {category::Sample, "Sample.skd", false}, {category::Converted, "Old", false}};
    for (const Doc& doc : docs) {
        // Giving each document text keeps it from being the empty kind that gets no copy.
        TformChild* child = newDocument("text of " + doc.fileName);
        child->Category = doc.category;
        child->FileName = doc.fileName;
    }
    newDocument(); // empty: no copy
    window->AutosaveDocuments();
    EXPECT_TRUE(messages.empty());
    // QDir sorts by name unless told otherwise, so each expected list is in alphabetical order.
    auto copies = [this](const QString& category) {
        return QDir(dataFolder(category)).entryList(QDir::Files);
    };
    EXPECT_EQ(copies(category::Letter), QStringList({"NoCategory.fbk", "Smith.fbk"}));
    EXPECT_EQ(copies(category::Document), QStringList({"Form.fbk"}));
    EXPECT_EQ(copies(category::Narrative), QStringList({"N1.fbk"}));
    EXPECT_EQ(copies(category::Note), QStringList({"Escape.fbk"}));
    EXPECT_EQ(copies(category::Template), QStringList({"T.fbk"}));
    // Nothing anywhere else under the program folder's data.
    QStringList outside = QDir(window->DataPath).entryList(QDir::Files);
    EXPECT_TRUE(outside.filter(".fbk").isEmpty()) << outside.join(',').toStdString();
    // The windows keep their names, categories and changed state.
    TformChild* letter = qobject_cast<TformChild*>(window->MdiArea()->subWindowList()[0]->widget());
    EXPECT_EQ(letter->FileName, "Smith.skd");
    EXPECT_TRUE(letter->Modified);
}

// Two untitled letters get ~0 and ~1 on the first autosave. The test closes the first, deletes ~1
// and autosaves again. ~1 reappearing shows that the second window kept number 1, instead of being
// renumbered to 0 and writing over the first window's copy.
TEST_F(Timers, UntitledCopiesKeepTheirNumbersWhenWindowsClose) {
    newDocument("first");
    newDocument("second");
    window->AutosaveDocuments();
    const QString letters = dataFolder(category::Letter);
    EXPECT_EQ(QDir(letters).entryList(QDir::Files),
              QStringList({"Untitled~0.fbk", "Untitled~1.fbk"}));
    window->MdiArea()->setActiveSubWindow(window->MdiArea()->subWindowList()[0]);
    // Clearing Modified lets closeActive close the window without a save question.
    window->ActiveChild()->Modified = false;
    closeActive();
    QFile::remove(QDir(letters).filePath("Untitled~1.fbk"));
    window->AutosaveDocuments();
    // The second window is still number 1, and its copy does not replace the first's.
    EXPECT_EQ(QDir(letters).entryList(QDir::Files),
              QStringList({"Untitled~0.fbk", "Untitled~1.fbk"}));
}

// The handler counts error boxes and runs another tick while the first box is open. shown staying
// at 1 proves that a tick during the box does nothing. The later tick showing a second box proves
// that autosave resumes once the box has closed.
TEST_F(Timers, AutosaveWaitsWhileItsErrorIsShown) {
    newDocument("text");
    CreateCategoryFolders(window->DataPath);
    // A folder where the copy should go makes the write fail.
    QDir(dataFolder(category::Letter)).mkdir("Untitled~0.fbk");
    int shown = 0;
    // setMessageHandler returns the handler it replaced, which is put back at the end.
    auto previous = wid::setMessageHandler([&](const wid::MessageRecord&) {
        ++shown;
        window->AutosaveDocuments(); // a tick while the box is open
        return QMessageBox::Ok;
    });
    window->AutosaveDocuments();
    EXPECT_EQ(shown, 1);
    window->AutosaveDocuments(); // the next tick tries again
    EXPECT_EQ(shown, 2);
    wid::setMessageHandler(previous);
}

// With LogOffMinutes m, IsIdle is true only when more than m*60 seconds have passed since
// ResetIdleTimer. For example, 15 minutes is 900 s, so 900 s is not idle but 901 s is, and 90
// minutes is 5400 s, so 5000 s is not idle. With 0 minutes, one second is enough. Each idle case
// makes timerAutoLogOffTimer add exactly one log-off.
TEST_F(Timers, IdleLogOffWithAnInjectedClock) {
    const QDateTime start(QDate(2026, 5, 1), QTime(8, 0));
    sys::FixedClock clock(start);
    window->UserCode = "ANN";
    window->AutoLogOff = true;
    struct Case {
        int minutes;
        int secondsLater;
        bool idle;
    };
    const Case cases[] = {{0, 0, false},     {0, 1, true},      {15, 900, false},
                          {15, 901, true},   {60, 3600, false}, {60, 3601, true},
                          {90, 5000, false}, {600, 36001, true}};
    for (const Case& c : cases) {
        window->LogOffMinutes = c.minutes;
        clock.set(start);
        window->ResetIdleTimer();
        clock.set(start.addSecs(c.secondsLater));
        EXPECT_EQ(window->IsIdle(), c.idle) << c.minutes << " " << c.secondsLater;
        const int before = window->IdleLogOffs;
        window->timerAutoLogOffTimer();
        EXPECT_EQ(window->IdleLogOffs, before + (c.idle ? 1 : 0));
    }
    // Keyboard or mouse activity resets the idle time.
    window->LogOffMinutes = 1;
    clock.set(start);
    window->ResetIdleTimer();
    clock.set(start.addSecs(120));
    // After 120 s against a one-minute limit the window would be idle, but the key press resets
    // the idle time.
    QTest::keyClick(window.get(), Qt::Key_Shift);
    EXPECT_FALSE(window->IsIdle());
    // Nobody logged in: never.
    window->UserCode.clear();
    clock.set(start.addSecs(10000));
    const int before = window->IdleLogOffs;
    window->timerAutoLogOffTimer();
    EXPECT_EQ(window->IdleLogOffs, before);
}

// The question goes both ways. The PracticeStandIn asks the editor's window class whether it is
// idle, and the editor's log-off tick asks the running PracticeStandIn, whose answer decides the
// log-off.
TEST_F(Timers, PracticeProgramAsksAndAnswersTheIdleQuestion) {
    const QDateTime start(QDate(2026, 5, 1), QTime(8, 0));
    sys::FixedClock clock(start);
    window->UserCode = "ANN";
    window->AutoLogOff = true;
    window->LogOffMinutes = 5;
    window->ResetIdleTimer();
    // ask runs one PracticeStandIn session against the editor's class and returns every line it
    // reported.
    auto ask = [](bool idle) {
        tools::PracticeStandIn::Options options;
        options.idle = idle;
        options.askClass = TformSKWMain::ClassName;
        QStringList lines;
        tools::PracticeStandIn standIn(options, [&lines](const QString& line) { lines << line; });
        standIn.run();
        return lines;
    };
    // The stand-in asks the editor: busy (2), then idle (3) once the minutes passed.
    EXPECT_TRUE(ask(true).contains("busy"));
    // 301 s have passed against the five-minute limit of 300 s, so the editor now answers idle.
    clock.set(start.addSecs(301));
    EXPECT_TRUE(ask(true).contains("idle"));

    // The editor asks the practice program while it runs: busy keeps the user logged in,
    // idle logs off when the answer comes.
    for (const bool practiceIdle : {false, true}) {
        const int before = window->IdleLogOffs;
        tools::PracticeStandIn::Options options;
        options.idle = practiceIdle;
        options.serveSeconds = 1;
        QStringList lines;
        tools::PracticeStandIn standIn(options, [&lines](const QString& line) { lines << line; });
        int rightAfter = -1;
        // The tick is queued 50 ms into run(). The count read right after it must still equal
        // before, because the log-off only happens once the answer is handled.
        QTimer::singleShot(50, window.get(), [&] {
            window->timerAutoLogOffTimer();
            rightAfter = window->IdleLogOffs; // the question is only posted
        });
        standIn.run();
        EXPECT_EQ(rightAfter, before);
        EXPECT_EQ(window->IdleLogOffs, before + (practiceIdle ? 1 : 0))
            << lines.join('|').toStdString();
        // The log-off waits for activity again.
        clock.set(start.addSecs(301));
        window->ResetIdleTimer();
        clock.set(start.addSecs(602));
    }
}

// Each TimerModeTimer tick alternates the panel's background between the palette's Highlight and
// Button colours, with black text. The first tick also shows the panel and the undo-override item,
// and the third tick brings back the first colour.
TEST_F(Timers, OverrideNoticeBlinks) {
    window->panOverMode->setText("In override mode (ADMIN)");
    window->TimerModeTimer();
    EXPECT_TRUE(window->panOverMode->isVisible());
    EXPECT_TRUE(window->miUndoOverride->isVisible());
    const QColor first = window->panOverMode->palette().color(QPalette::Window);
    EXPECT_EQ(first, QApplication::palette().color(QPalette::Highlight));
    window->TimerModeTimer();
    EXPECT_EQ(window->panOverMode->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(window->panOverMode->palette().color(QPalette::WindowText), QColor(Qt::black));
    window->TimerModeTimer();
    EXPECT_EQ(window->panOverMode->palette().color(QPalette::Window), first);
}

} // namespace
