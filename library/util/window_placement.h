#pragma once

#include "library/util/placement_window.h"

#include <QString>

// Window placement remembered in the current user's registry, in two schemes.

// Generic scheme, default key "Software\Clinova\Ledgerly 27\Window Defaults", then "\" + name.
// "State": 1 maximized, 2 normal, 3 minimized; "Left", "Top", "Width", "Height" when normal.
void SaveWindowPlacement(const PlacementWindow& form, const QString& key, const QString& name);
// Does nothing when the window does not exist. Without a stored key the default state applies.
void RestoreWindowPlacement(PlacementWindow& form, const QString& key, const QString& name,
                            PlacementWindow::State defaultState);

// List scheme (the database list window): "Software\Clinova\Ledgerly 27\Window Defaults\" or,
// with scheduling, "Software\Clinova\Calendo 27\Window Defaults\", then the class name (or
// "TformRefProvider") and the table name. "State": 1 maximized, 2 minimized, 3 normal.
void SaveListPlacement(const PlacementWindow& form, bool scheduling, const QString& tableName);
void RestoreListPlacement(PlacementWindow& form, bool scheduling, const QString& tableName);

// The list window's two flags (show ICD-9 codes, show ICD-10 codes), remembered with the
// diagnosis list's placement.
extern bool ShowI9;
extern bool ShowI10;
