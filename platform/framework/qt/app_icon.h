// The application's icon: a chip, drawn at start in the sizes a desktop asks for.
#pragma once

#include <QIcon>

namespace framework {
QIcon ApplicationIcon();
}
