// Tessarin: converts and deconverts files in place under a typed code.
#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARIN_APP_ID));
    tessarin::app::InstallDesktopFunctions();

    // The main window first, so it is the program's main window; the folder dialog stays hidden
    // until it is asked for, and keeps its state until the program ends.
    tessarin::app::TMainForm mainForm;
    tessarin::app::TDirSelect dirSelect(&mainForm);
    mainForm.setDirSelect(&dirSelect);

    mainForm.show();
    return application.exec();
}
