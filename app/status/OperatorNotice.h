#pragma once

// A message for the operator, kept until the scene can show it as a toast:
// the text and its kind (a ToastType value).

#include <QString>

struct OperatorNotice {
    QString text;
    int type;
};
