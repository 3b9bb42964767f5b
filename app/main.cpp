// Start-up: the data module first (it installs the error report), then the access form,
// which becomes the main form, then the message loop until the access form closes.

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "platform/data/connection.h"
#include "platform/gui/application.h"
#include "platform/gui/toolkit.h"
#include "platform/sys/cmdline.h"
#include "platform/sys/termination.h"

#include <QIcon>
#include <QtGlobal>

namespace {
int IniciarPrograma(int argc, char** argv) {
    InstallTerminationSignals();
    LeaveTerminationSignalsToTheProgram();
    KeepProgramArguments(argc, argv);
    // The export repaints its progress text for every row. Through X shared memory each
    // small repaint waits for the X server to finish reading; plain image requests do not.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // The toolkit sees the program's name only: the values are the caller's data, even one
    // that looks like a toolkit option ("-platform", "-reverse").
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    PrepareRuntimeFolder();
    DisplayRequired display(argv[0]);
    TApplication app(toolkitArgc, toolkitArgv);
    display.started();
    app.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    Application->Initialize();
    Application->CreateForm(fdm);
    Application->CreateForm(facceso);
    Application->Run();
    Application->ReleaseComponents();
    return app.ExitStatus();
}
} // namespace

int main(int argc, char** argv) {
    return IniciarPrograma(argc, argv);
}
