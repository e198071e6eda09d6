// The hostile-input sweep itself: the windows it walks may go while it walks them.
#include "tests/support/hostile_input_sweep.h"

#include <QLineEdit>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A window deleted on close that Enter in its field closes, as a fill-in window does once
// nothing is left to fill in: the sweep shows it again and waits for it while its deletion is
// pending. Its memory is scribbled over when freed, so that a use after its deletion fails
// at once, whatever the allocator does with that memory.
class ClosesOnEnter : public QDialog {
public:
    explicit ClosesOnEnter(const QString& name) {
        setObjectName(name);
        setAttribute(Qt::WA_DeleteOnClose);
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::returnPressed, this, &QDialog::close);
    }
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* memory, std::size_t size) {
        std::memset(memory, 0xA5, size);
        ::operator delete(memory);
    }
};

TEST(HostileInputSweep, AWindowThatGoesWhileWalkedIsLeftAlone) {
    HostileInputSweep sweep;
    sweep.run([] { (new ClosesOnEnter(QStringLiteral("opened")))->show(); });
    const QPointer<QDialog> walked = new ClosesOnEnter(QStringLiteral("walked"));
    sweep.walk(walked, QStringLiteral("walked"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sweep.walked, QStringList({"opened", "walked"}))
        << sweep.walked.join(u',').toStdString();
    EXPECT_TRUE(walked.isNull());
    EXPECT_TRUE(sweep.caught.isEmpty()) << sweep.caught.join(u'\n').toStdString();
}

} // namespace
