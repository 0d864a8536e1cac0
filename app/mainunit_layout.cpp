// The main window built: its size, every control at its drawn place, the tab order and the
// controls' names. Handlers and the enable rule are in mainunit.cpp, the run's look in
// mainunit_run.cpp, input routing in mainunit_input.cpp.
#include "app/codememo.h"
#include "app/glyphs.h"
#include "app/helppanel.h"
#include "app/jpeglogo.h"
#include "app/lightpalette.h"
#include "app/looks.h"
#include "app/mainunit.h"
#include "ui/windowtexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace tessarin::app {

namespace {

constexpr int kClientWidth = 536;
constexpr int kClientHeight = 421;

const QColor kBlue(0, 0, 255);
const QColor kTeal(0, 128, 128);

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QIcon& icon, const QRect& geometry)
{
    auto* button = new QPushButton(icon, caption, parent);
    button->setGeometry(geometry);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, QPoint place)
{
    auto* label = new QLabel(caption, parent);
    label->move(place);
    label->adjustSize();
    return label;
}

// The layout was drawn for a narrower font than Linux desktops have: a control whose text does
// not fit its drawn width grows to the right, as far as its parent leaves room.
void WidenToFit(QWidget* widget, int rightMargin)
{
    const int room = widget->parentWidget()->width() - rightMargin - widget->x();
    const int wanted = std::min(widget->sizeHint().width(), room);
    if (wanted > widget->width())
        widget->resize(wanted, widget->height());
}

// A centred label sized to its text around the centre of its drawn box, so the text stays
// centred and whole whatever the font's width.
void PlaceCentredLabel(QLabel* label, const QRect& drawn)
{
    label->setAlignment(Qt::AlignCenter);
    const int width = std::max(drawn.width(), label->sizeHint().width());
    label->setGeometry(drawn.center().x() + 1 - width / 2, drawn.y(), width, drawn.height());
}

// Rows at their drawn places, but never on the box's frame or title: a taller title font moves
// them down and closes them up as far as the box allows.
void PlaceRowsInside(QGroupBox* box, const QList<QAbstractButton*>& rows, int left, int top, int pitch)
{
    box->ensurePolished();
    const QRect inner = box->contentsRect();
    const int count = static_cast<int>(rows.size());
    top = std::max(top, inner.top());
    const int room = inner.bottom() + 1 - top;
    const int rowHeight = std::min(17, room / count);
    if (count > 1)
        pitch = std::clamp((room - rowHeight) / (count - 1), rowHeight, pitch);
    for (int index = 0; index < count; ++index)
        rows[index]->setGeometry(left, top + index * pitch, box->width() - left - 8, rowHeight);
}

void CentreOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(SansFont(11));
    // Fixed light colours, set before any control exists so that every control inherits them.
    UseLightPalette(this, true);

    m_behaviour = std::make_unique<ui::MainBehaviour>(*this);
    m_behaviour->setRunEnded([this](const ui::RunOutcome&) {
        if (m_runWait)
            m_runWait->quit();
    });
    createControls();
    setTabOrderOfControls();
    stackHelpBox();
    connectHandlers();
    // Files and folders dropped from the file manager are offered as a start.
    setAcceptDrops(true);
    nameControls();
    CentreOnScreen(this);
    CodeMemo->setFocus();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls()
{
    Label1 = MakeLabel(this, QStringLiteral("Label1"), { 8, 376 });
    Label1->hide();
    Label2 = MakeLabel(this, QStringLiteral("Convertion Code:"), { 8, 56 });

    Image1 = new QLabel(this);
    Image1->setGeometry(296, 8, 65, 89);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(LogoImage()));

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setGeometry(424, 384, 23, 25);
    SpeedButton1->setCheckable(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setFont(SansFont(20, true));
    SetTextColour(SpeedButton1, kBlue);

    CodeMemo = new TCodeMemo(this);
    CodeMemo->setGeometry(8, 72, 281, 289);
    CodeMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    CodeMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CodeMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CodeMemo->setTabChangesFocus(true);
    CodeMemo->setToolTip(QStringLiteral("Input here the text which will be used for convertions"));

    // The eye sits in the memo's corner beside its scroll bar; Alt+S is no other control's access key.
    ShowCodeBtn = new QToolButton(CodeMemo);
    ShowCodeBtn->setCheckable(true);
    ShowCodeBtn->setAutoRaise(true);
    ShowCodeBtn->setIcon(Glyph(GlyphKind::Eye));
    ShowCodeBtn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    ShowCodeBtn->setToolTip(QStringLiteral("Show the code (Alt+S)"));
    // Reached by Tab; a click or Alt+S leaves the focus where the typing goes on.
    ShowCodeBtn->setFocusPolicy(Qt::TabFocus);
    CodeMemo->setCornerButton(ShowCodeBtn);

    createCommandButtons();
    createAboutPanel();
    createOptions();
    createHelp();
}

void TMainForm::createCommandButtons()
{
    ConvBtn = MakeButton(this, QStringLiteral("&Convert"), Glyph(GlyphKind::Ok), { 352, 288, 121, 25 });
    ConvBtn->setEnabled(false);
    ExitBtn = MakeButton(this, QStringLiteral("E&xit"), Glyph(GlyphKind::Close), { 456, 384, 75, 25 });

    // The file dialog object lives as long as the window, so it remembers its folder and name.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

    OpenBtn = MakeButton(this, QStringLiteral("Select &File"), Glyph(GlyphKind::Retry), { 8, 16, 105, 25 });
    OpenBtn->setToolTip(QStringLiteral("Click here to select a file for convertion"));
    DeConvBtn
        = MakeButton(this, QStringLiteral("&Deconvert"), Glyph(GlyphKind::Cancel), { 352, 328, 121, 25 });
    DeConvBtn->setEnabled(false);

    CodeProgress = new QProgressBar(this);
    CodeProgress->setGeometry(8, 392, 401, 16);
    CodeProgress->setRange(0, 100);
    CodeProgress->setTextVisible(false);
    CodeProgress->setFocusPolicy(Qt::NoFocus);
    CodeProgress->hide();

    DirSelectBtn
        = MakeButton(this, QStringLiteral("Select Fo&lder"), Glyph(GlyphKind::All), { 168, 16, 105, 25 });
    DirSelectBtn->setToolTip(QStringLiteral("Click here to select a folder for convertion"));

    // Where Exit was: the one command a run takes.
    StopBtn = MakeButton(
        this, QString::fromUtf8(ui::kStopCaption), Glyph(GlyphKind::Cancel), { 456, 384, 75, 25 });
    StopBtn->setToolTip(QString::fromUtf8(ui::kStopTip));
    StopBtn->setCursor(Qt::ArrowCursor);
    StopBtn->hide();

    for (QPushButton* button : { ConvBtn, ExitBtn, OpenBtn, DeConvBtn, DirSelectBtn })
        WidenToFit(button, 4);
}

void TMainForm::createAboutPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setGeometry(368, 8, 161, 89);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    QPalette face = Panel1->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    Panel1->setPalette(face);
    Panel1->setMouseTracking(true);

    Label3 = new QLabel(QString::fromUtf8(ui::kProductName), Panel1);
    Label3->setFont(SansFont(24, true, true));
    SetTextColour(Label3, kTeal);
    PlaceCentredLabel(Label3, { 17, 8, 127, 29 });

    Label4 = new QLabel(QString::fromUtf8(ui::kVersionText), Panel1);
    Label4->setFont(SansFont(13, true));
    SetTextColour(Label4, kTeal);
    PlaceCentredLabel(Label4, { 55, 40, 51, 16 });

    Label5 = new QLabel(QString::fromStdString(ui::HomePageHost()), Panel1);
    Label5->setFont(SansFont(11));
    SetTextColour(Label5, kBlue);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->setMouseTracking(true);
    PlaceCentredLabel(Label5, { 23, 72, 109, 13 });
}

void TMainForm::createOptions()
{
    ConvAlg = new QGroupBox(QStringLiteral("Convertion Algorithm"), this);
    ConvAlg->setGeometry(304, 112, 225, 73);
    ConvAlgItems = new QButtonGroup(ConvAlg);
    const QString items[] = { QStringLiteral("Original (ver. 1.0)"),
        QStringLiteral("New && Improved (ver. 1.1)"), QStringLiteral("Exchange") };
    for (int index = 0; index < 3; ++index) {
        auto* item = new QRadioButton(items[index], ConvAlg);
        ConvAlgItems->addButton(item, index);
    }
    PlaceRowsInside(ConvAlg, ConvAlgItems->buttons(), 8, 16, 17);
    ConvAlgItems->button(1)->setChecked(true);
    letCheckedItemTakeTab();
    connect(ConvAlgItems, &QButtonGroup::idToggled, this, [this] { letCheckedItemTakeTab(); });

    GroupBox1 = new QGroupBox(QStringLiteral("File locking"), this);
    GroupBox1->setGeometry(304, 192, 225, 73);
    UseFileName = new QCheckBox(QStringLiteral("Add file name to the code"), GroupBox1);
    UseFileName->resize(161, 17);
    UseFolderName = new QCheckBox(QStringLiteral("Add folder name to the code"), GroupBox1);
    UseFolderName->resize(161, 17);
    PlaceRowsInside(GroupBox1, { UseFileName, UseFolderName }, 16, 24, 24);
    for (QCheckBox* box : { UseFileName, UseFolderName })
        WidenToFit(box, 4);
}

void TMainForm::letCheckedItemTakeTab()
{
    // Tab enters the algorithm group at its selected item; the arrows move between the items.
    for (QAbstractButton* item : ConvAlgItems->buttons())
        item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TMainForm::createHelp()
{
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setGeometry(8, 8, 521, 353);
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The style's frame leaves pixels unpainted at its edges (more of them at 2x): the box fills
    // its whole rectangle first, so nothing under it shows through.
    RichEdit1->setAutoFillBackground(true);
    RichEdit1->ensurePolished();
    const int textWidth = RichEdit1->width() - 2 * RichEdit1->frameWidth()
        - 2 * static_cast<int>(std::ceil(RichEdit1->document()->documentMargin())) - 1;
    RichEdit1->setFont(HelpFont(RichEdit1->font(), textWidth));
    RichEdit1->hide();
}

void TMainForm::setTabOrderOfControls()
{
    QWidget* const order[] = {
        CodeMemo,
        ShowCodeBtn,
        ConvBtn,
        ExitBtn,
        OpenBtn,
        DeConvBtn,
        DirSelectBtn,
        ConvAlgItems->button(0),
        ConvAlgItems->button(1),
        ConvAlgItems->button(2),
        UseFileName,
        UseFolderName,
        RichEdit1,
        StopBtn,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TMainForm::stackHelpBox()
{
    // The help box covers the window when shown, but the status line, the progress bar, "?" and
    // Exit stay above it, so the help can always be closed and the program left.
    RichEdit1->raise();
    for (QWidget* above :
        std::initializer_list<QWidget*> { Label1, CodeProgress, SpeedButton1, ExitBtn, StopBtn })
        above->raise();
}

void TMainForm::nameControls()
{
    const std::pair<QObject*, const char*> names[] = {
        { CodeMemo, "CodeMemo" },
        { ShowCodeBtn, "ShowCodeBtn" },
        { ConvBtn, "ConvBtn" },
        { ExitBtn, "ExitBtn" },
        { OpenDialog1, "OpenDialog1" },
        { OpenBtn, "OpenBtn" },
        { DirSelectBtn, "DirSelectBtn" },
        { DeConvBtn, "DeConvBtn" },
        { StopBtn, "StopBtn" },
        { CodeProgress, "CodeProgress" },
        { Label1, "Label1" },
        { Label2, "Label2" },
        { Image1, "Image1" },
        { Panel1, "Panel1" },
        { Label3, "Label3" },
        { Label4, "Label4" },
        { Label5, "Label5" },
        { ConvAlg, "ConvAlg" },
        { GroupBox1, "GroupBox1" },
        { UseFileName, "UseFileName" },
        { UseFolderName, "UseFolderName" },
        { SpeedButton1, "SpeedButton1" },
        { RichEdit1, "RichEdit1" },
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("MainForm"));
}

} // namespace tessarin::app
