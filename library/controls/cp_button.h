#pragma once

#include "library/controls/cp_focus.h"

#include <QCheckBox>
#include <QPushButton>

// Buttons and check boxes of the library: they post the focus notification.
class TcpButton : public CpFocusPosting<QPushButton> {
    Q_OBJECT

public:
    using CpFocusPosting::CpFocusPosting;
    QString ShortCuts;
};

class TcpCheckbox : public CpFocusPosting<QCheckBox> {
    Q_OBJECT

public:
    using CpFocusPosting::CpFocusPosting;
};
