/*
 * Supplies the widgets application to Fuzz::Init by defining its weak NewWidgetsApp.
 */
#include "FuzzSupport.h"

#include <QApplication>

namespace Fuzz {

QCoreApplication *NewWidgetsApp(int &argc, char **argv)
{
    return new QApplication(argc, argv);
}

} // namespace Fuzz
