#pragma once

// The kinds of toast the scene shows; toasts carry one of these as an int.

#include <QObject>

class ToastType : public QObject {
    Q_OBJECT

public:
    enum ToastTypeEnum { Info = 0, Error = 1, Warning = 2, Success = 3 };
    Q_ENUM(ToastTypeEnum)
};
