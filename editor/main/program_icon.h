#pragma once

#include <QIcon>

// The editor's own icon (a written page), for its windows instead of the toolkit's logo.
QIcon ProgramIcon();
