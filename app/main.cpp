// Tessarin: converts and deconverts files in place under a typed code.
#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "ui/starttarget.h"

#include <QApplication>
#include <QTimer>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> WordsAfterName(int argc, char* argv[])
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace

int main(int argc, char* argv[])
{
    namespace ui = tessarin::ui;
    // Help and version are answered before the toolkit starts, so they need no display.
    const ui::StartRequest asked = ui::ParseStartCommand(WordsAfterName(argc, argv)).request;
    if (asked == ui::StartRequest::Help) {
        std::cout << ui::StartHelpText() << std::flush;
        return 0;
    }
    if (asked == ui::StartRequest::Version) {
        std::cout << "tessarin " << TESSARIN_VERSION << "\n" << std::flush;
        return 0;
    }

    QApplication application(argc, argv);
    // The toolkit has taken its own options (-style, -reverse, ...) out of argv: the rest is ours.
    const ui::StartCommand command = ui::ParseStartCommand(WordsAfterName(argc, argv));
    if (command.request == ui::StartRequest::Mistake) {
        std::cerr << "tessarin: " << command.mistake << "\nTry 'tessarin --help' for more information.\n";
        return 2;
    }
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARIN_APP_ID));
    tessarin::app::InstallDesktopFunctions();

    // The main window first, so it is the program's main window; the folder dialog stays hidden
    // until it is asked for, and keeps its state until the program ends.
    tessarin::app::TMainForm mainForm;
    tessarin::app::TDirSelect dirSelect(&mainForm);
    mainForm.setDirSelect(&dirSelect);

    mainForm.show();
    // From the event loop, so that the folder dialog and any notice show over the shown window.
    if (!command.paths.empty())
        QTimer::singleShot(0, &mainForm, [&] { mainForm.startFrom(ui::ChooseStartTarget(command.paths)); });
    return application.exec();
}
