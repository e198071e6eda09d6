/*
 * Saves and restores a window's state and normal rectangle under per-user registry keys, through
 * the PlacementWindow interface. The general pair stores State as 1 maximized, 2 normal, 3
 * minimized, under the caller's key (or the default key) plus a name. The list pair numbers State
 * as 1 maximized, 2 minimized, 3 normal, under a key named from the window's class and table name,
 * and also carries the ShowI9 and ShowI10 globals for the diagnosis list. Both save routines write
 * the rectangle only in the normal state, so after a maximized save the previously stored
 * rectangle stays in place.
 */
#include "library/util/window_placement.h"

#include "library/util/function_lib.h"
#include "platform/system/error.h"
#include "platform/system/registry.h"

#include <functional>

// Process-wide flags for the diagnosis list. RestoreListPlacement sets them and SaveListPlacement
// stores them.
bool ShowI9 = true;
bool ShowI10 = true;

namespace {

using State = PlacementWindow::State;

const QString kDefaultKey = QStringLiteral("Software\\Clinova\\Ledgerly 27\\Window Defaults");
const QString kSchedulingKey = QStringLiteral("Software\\Clinova\\Calendo 27\\Window Defaults");
const QString kDiagnosisList = QStringLiteral("TFormdbcustomListzvdia");
const QString kRefProvider = QStringLiteral("TformRefProvider");
// RegReadInteger returns this when a value or key is missing, which tells absence apart from a
// stored number such as 0.
constexpr int kMissing = -12345;

const auto kUser = sys::RegistryRoot::CurrentUser;

// An empty key falls back to the default key, so ("", "Main") gives the default path followed by
// "\Main".
QString placementKey(const QString& key, const QString& name) {
    return (key.isEmpty() ? kDefaultKey : key) + QLatin1Char('\\') + name;
}

QString listKey(bool scheduling, const QString& windowName) {
    return (scheduling ? kSchedulingKey : kDefaultKey) + QLatin1Char('\\') + windowName;
}

// Text to Boolean as the stored flags were written: -1/0 or any integer, true/false.
std::optional<bool> toBool(const QString& text) {
    bool ok = false;
    // "-1" and "5" give true and "0" gives false. "yes" or an empty string give nullopt, which the
    // caller turns into true.
    const int number = text.trimmed().toInt(&ok);
    if (ok)
        return number != 0;
    if (text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

} // namespace

void SaveWindowPlacement(const PlacementWindow& form, const QString& key, const QString& name) {
    const QString path = placementKey(key, name);
    switch (form.windowState()) {
    case State::Maximized:
        RegWriteInteger(kUser, path, QStringLiteral("State"), 1);
        break;
    case State::Minimized:
        RegWriteInteger(kUser, path, QStringLiteral("State"), 3);
        break;
    case State::Normal: {
        const QRect r = form.geometry();
        RegWriteInteger(kUser, path, QStringLiteral("State"), 2);
        RegWriteInteger(kUser, path, QStringLiteral("Left"), r.x());
        RegWriteInteger(kUser, path, QStringLiteral("Top"), r.y());
        RegWriteInteger(kUser, path, QStringLiteral("Width"), r.width());
        RegWriteInteger(kUser, path, QStringLiteral("Height"), r.height());
        break;
    }
    }
}

void RestoreWindowPlacement(PlacementWindow& form, const QString& key, const QString& name,
                            PlacementWindow::State defaultState) {
    if (!form.windowExists())
        return;
    const QString path = placementKey(key, name);
    // Starts from the window's current placement, so any value not stored keeps what the window
    // has now.
    PlacementWindow::Placement placement = form.placement();
    std::optional<State> state;
    // RegKeyExists is checked first because RegReadInteger opens with create and would otherwise
    // make the key.
    if (RegKeyExists(kUser, path)) {
        switch (RegReadInteger(kUser, path, QStringLiteral("State"), kMissing)) {
        case 1:
            state = State::Maximized;
            break;
        case 2:
            state = State::Normal;
            break;
        case 3:
            state = State::Minimized;
            break;
        default:
            break;
        }
        if (state)
            placement.show = *state;
        const int left = RegReadInteger(kUser, path, QStringLiteral("Left"), kMissing);
        const int top = RegReadInteger(kUser, path, QStringLiteral("Top"), kMissing);
        const int width = RegReadInteger(kUser, path, QStringLiteral("Width"), kMissing);
        const int height = RegReadInteger(kUser, path, QStringLiteral("Height"), kMissing);
        // The stored rectangle is used only when all four values are present. A partial set leaves
        // the current normal rectangle.
        if (left != kMissing && top != kMissing && width != kMissing && height != kMissing)
            placement.normal = QRect(left, top, width, height);
    } else {
        // Without a stored key, the default state applies over the current rectangle.
        state = defaultState;
        placement.show = defaultState;
    }
    form.setPlacement(placement);
    // The state is applied once more after the placement. An unknown stored State number leaves
    // the current state and skips this call.
    if (state)
        form.setWindowState(*state);
}

void SaveListPlacement(const PlacementWindow& form, bool scheduling, const QString& tableName) {
    // A window whose caption starts with "Referring Provid" is stored under the fixed kRefProvider
    // name whatever its class. The restore routine picks that name by the table "zvrph" instead.
    const QString windowName =
        (form.caption().startsWith(QLatin1String("Referring Provid")) ? kRefProvider
                                                                      : form.className()) +
        tableName;
    const QString path = listKey(scheduling, windowName);
    sys::Registry registry(kUser);
    try {
        // Opening with create makes the key on the first save. If the key cannot be opened,
        // nothing is written.
        registry.openKey(path, true);
    } catch (const sys::Error&) {
        return; // the key does not open: nothing is remembered
    }
    const State state = form.windowState();
    registry.writeInteger(path, QStringLiteral("State"),
                          state == State::Normal      ? 3
                          : state == State::Minimized ? 2
                                                      : 1);
    // The flags are written only when the class name and table name together equal kDiagnosisList.
    if (windowName == kDiagnosisList) {
        try {
            registry.writeString(path, QStringLiteral("ShowI9"),
                                 ShowI9 ? QStringLiteral("-1") : QStringLiteral("0"));
            registry.writeString(path, QStringLiteral("ShowI10"),
                                 ShowI10 ? QStringLiteral("-1") : QStringLiteral("0"));
        } catch (const sys::Error&) {
            // the flags are a convenience; the placement still counts
        }
    }
    // In the other states the rectangle stored earlier stays as it was.
    if (state == State::Normal) {
        const QRect r = form.geometry();
        registry.writeInteger(path, QStringLiteral("Left"), r.x());
        registry.writeInteger(path, QStringLiteral("Top"), r.y());
        registry.writeInteger(path, QStringLiteral("Height"), r.height());
        registry.writeInteger(path, QStringLiteral("Width"), r.width());
    }
}

void RestoreListPlacement(PlacementWindow& form, bool scheduling, const QString& tableName) {
    const QString windowName =
        (tableName == QLatin1String("zvrph") ? kRefProvider : form.className()) + tableName;
    const QString path = listKey(scheduling, windowName);
    const sys::Registry registry(kUser);
    // When the list was never saved, nothing changes, and ShowI9 and ShowI10 keep their values
    // because the reset below is not reached.
    if (!registry.keyExists(path))
        return;

    // Each size value applies as it is read; the first missing one ends the sizes.
    const std::pair<const char*, std::function<void(QRect&, int)>> sizes[] = {
        {"Left", [](QRect& r, int v) { r.moveLeft(v); }},
        {"Top", [](QRect& r, int v) { r.moveTop(v); }},
        {"Height", [](QRect& r, int v) { r.setHeight(v); }},
        {"Width", [](QRect& r, int v) { r.setWidth(v); }},
    };
    // Each value reads the current geometry, changes one side and sets it back. For example, with
    // Left and Top stored but Height missing, the window moves without being resized.
    for (const auto& [name, apply] : sizes) {
        const std::optional<int> value = registry.readInteger(path, QLatin1String(name));
        if (!value)
            break;
        QRect r = form.geometry();
        apply(r, *value);
        form.setGeometry(r);
    }

    const std::optional<int> state = registry.readInteger(path, QStringLiteral("State"));
    // Without a State value, the flags below are left untouched as well.
    if (!state)
        return;
    if (*state == 1) {
        // Before maximizing, the geometry is set to the full screen size at (0, 0).
        form.setGeometry(QRect(QPoint(0, 0), form.screenSize()));
        form.setWindowState(State::Maximized);
    } else if (*state == 2) {
        form.setWindowState(State::Minimized);
    } else if (*state == 3) {
        form.setWindowState(State::Normal);
    }

    // Both flags are reset to true before any reading, so every list other than the diagnosis list
    // leaves them true.
    ShowI9 = true;
    ShowI10 = true;
    if (windowName == kDiagnosisList) {
        // A missing value, or one toBool cannot read, counts as true.
        ShowI9 = toBool(registry.readString(path, QStringLiteral("ShowI9")).value_or(QString()))
                     .value_or(true);
        ShowI10 = toBool(registry.readString(path, QStringLiteral("ShowI10")).value_or(QString()))
                      .value_or(true);
    }
}
