#include "app/mainunit.h"

#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/glyphs.h"
#include "app/helppanel.h"
#include "app/jpeglogo.h"
#include "app/lightpalette.h"
#include "app/seams.h"
#include "fileio/qz95_io.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <exception>

namespace tessarin::app {

namespace {

constexpr int kClientWidth = 536;
constexpr int kClientHeight = 421;
// The progress bar counts in thousandths, so files of any size fit its int range.
constexpr int kProgressSteps = 1000;
// How long a run may keep the window from painting.
constexpr qint64 kPaintInterval = 50;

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

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool IsMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick;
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

QFont SansFont(int pixelHeight, bool bold, bool italic)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QByteArray CodeBytes(const QString& memoText)
{
    QString code;
    code.reserve(memoText.size() + memoText.size() / 8);
    for (qsizetype i = 0; i < memoText.size(); ++i) {
        const QChar ch = memoText.at(i);
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QLatin1Char('\n')) {
            code += QLatin1String("\r\n");
        } else if (ch == QLatin1Char('\r')) {
            code += QLatin1String("\r\n");
            if (i + 1 < memoText.size() && memoText.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            code += ch;
        }
    }
    return code.toUtf8();
}

QString FolderTarget(const QString& folder)
{
    return folder + QStringLiteral("/*.*");
}

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(SansFont(11));
    // Fixed light colours, set before any control exists so that every control inherits them.
    UseLightPalette(this, true);

    createControls();
    setTabOrderOfControls();
    stackHelpBox();
    connectHandlers();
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

    // The eye sits at the foot of the memo's scroll bar; Alt+S is no other control's access key.
    ShowCodeBtn = new QToolButton(CodeMemo);
    ShowCodeBtn->setCheckable(true);
    ShowCodeBtn->setAutoRaise(true);
    ShowCodeBtn->setIcon(Glyph(GlyphKind::Eye));
    ShowCodeBtn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    ShowCodeBtn->setToolTip(QStringLiteral("Show the code (Alt+S)"));
    // Reached by Tab; a click or Alt+S leaves the focus where the typing goes on.
    ShowCodeBtn->setFocusPolicy(Qt::TabFocus);
    CodeMemo->addScrollBarWidget(ShowCodeBtn, Qt::AlignBottom);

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

    Label3 = new QLabel(QStringLiteral("Tessarin"), Panel1);
    Label3->setFont(SansFont(24, true, true));
    SetTextColour(Label3, kTeal);
    PlaceCentredLabel(Label3, { 17, 8, 127, 29 });

    Label4 = new QLabel(QStringLiteral("ver. 1.1"), Panel1);
    Label4->setFont(SansFont(13, true));
    SetTextColour(Label4, kTeal);
    PlaceCentredLabel(Label4, { 55, 40, 51, 16 });

    Label5 = new QLabel(HomePageHost(), Panel1);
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
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TMainForm::stackHelpBox()
{
    // The help box covers the window when shown, but the status line, the progress bar, "?" and
    // Exit stay above it, so the help can always be closed and the program left.
    RichEdit1->raise();
    for (QWidget* above : std::initializer_list<QWidget*> { Label1, CodeProgress, SpeedButton1, ExitBtn })
        above->raise();
}

void TMainForm::connectHandlers()
{
    auto on = [this](void (TMainForm::*handler)()) {
        return [this, handler] { guarded([=] { (this->*handler)(); }); };
    };
    connect(ConvBtn, &QPushButton::clicked, this, on(&TMainForm::ConvBtnClick));
    connect(DeConvBtn, &QPushButton::clicked, this, on(&TMainForm::DeConvBtnClick));
    connect(OpenBtn, &QPushButton::clicked, this, on(&TMainForm::OpenBtnClick));
    connect(DirSelectBtn, &QPushButton::clicked, this, on(&TMainForm::DirSelectBtnClick));
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(CodeMemo, &QPlainTextEdit::textChanged, this, on(&TMainForm::CodeMemoChange));
    connect(UseFileName, &QCheckBox::clicked, this, on(&TMainForm::CodeMemoChange));
    connect(UseFolderName, &QCheckBox::clicked, this, on(&TMainForm::CodeMemoChange));
    connect(SpeedButton1, &QToolButton::clicked, this, on(&TMainForm::SpeedButton1Click));
    connect(ShowCodeBtn, &QToolButton::toggled, this, on(&TMainForm::ShowCodeBtnClick));
    Panel1->installEventFilter(this);
    Label5->installEventFilter(this);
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

int TMainForm::convAlgIndex() const
{
    return ConvAlgItems->checkedId();
}

// ---- handlers ----

void TMainForm::FormCreate()
{
    setWindowTitle(QString());
    FormatHelpText(RichEdit1);
}

void TMainForm::OpenBtnClick()
{
    if (const std::optional<QString> chosen = RunOpenDialog(OpenDialog1))
        setWindowTitle(*chosen);
    applyEnableRule(false);
}

void TMainForm::DirSelectBtnClick()
{
    if (!m_dirSelect)
        return;
    if (ExecModal(m_dirSelect) == QDialog::Accepted)
        setWindowTitle(FolderTarget(m_dirSelect->currentFolder()));
}

void TMainForm::CodeMemoChange()
{
    applyEnableRule(true);
}

void TMainForm::ConvBtnClick()
{
    if (!codeConfirmed())
        return;
    // The whole caption: a target cut short would name another file.
    ConvertFiles(windowTitle(), engine::Direction::Convert);
}

void TMainForm::DeConvBtnClick()
{
    ConvertFiles(windowTitle(), engine::Direction::Deconvert);
}

void TMainForm::SpeedButton1Click()
{
    RichEdit1->setVisible(SpeedButton1->isChecked());
}

void TMainForm::ShowCodeBtnClick()
{
    CodeMemo->setMasked(!ShowCodeBtn->isChecked());
    ShowCodeBtn->setToolTip(ShowCodeBtn->isChecked() ? QStringLiteral("Mask the code (Alt+S)")
                                                     : QStringLiteral("Show the code (Alt+S)"));
}

void TMainForm::Label5MouseMove()
{
    QFont font = Label5->font();
    font.setUnderline(true);
    Label5->setFont(font);
}

void TMainForm::Panel1MouseMove()
{
    QFont font = Label5->font();
    font.setUnderline(false);
    Label5->setFont(font);
}

void TMainForm::Label5Click()
{
    // Whatever the desktop makes of the address, nothing is shown.
    fileio::ShellOpen(HomePageAddress(Label5->text()).toStdString(), std::string());
}

// ---- the enable rule ----

bool TMainForm::codeIsEmpty() const
{
    return CodeMemo->code().isEmpty();
}

bool TMainForm::codeConfirmed()
{
    // Only a code nobody could read is asked for again; locking options alone need no code.
    if (!CodeMemo->isMasked() || codeIsEmpty())
        return true;
    const std::optional<QString> again = AskCodeAgain(this);
    if (!again)
        return false;
    if (CodeBytes(*again) != CodeBytes(CodeMemo->code())) {
        showFailure(
            QStringLiteral("The code typed again differs from the conversion code. Nothing was converted."));
        return false;
    }
    return true;
}

void TMainForm::applyEnableRule(bool lockingBoxesCount)
{
    bool enabled = !windowTitle().isEmpty();
    if (enabled) {
        enabled = !codeIsEmpty();
        if (lockingBoxesCount)
            enabled = enabled || UseFileName->isChecked() || UseFolderName->isChecked();
    }
    ConvBtn->setEnabled(enabled);
    DeConvBtn->setEnabled(ConvBtn->isEnabled());
}

// ---- the run ----

void TMainForm::ConvertFiles(const QString& maskPath, engine::Direction direction)
{
    if (m_running)
        return;
    engine::RunSettings settings;
    settings.code = CodeBytes(CodeMemo->code()).toStdString();
    settings.algorithm = static_cast<engine::Algorithm>(convAlgIndex());
    settings.useFileName = UseFileName->isChecked();
    settings.useFolderName = UseFolderName->isChecked();

    engine::RunResult result;
    {
        startRun();
        const auto finished = qScopeGuard([this] { finishRun(); });
        result = engine::ConvertFiles(QFile::encodeName(maskPath).toStdString(), direction, settings, *this);
    }
    if (!result.ok) {
        showIdle();
        showFailure(QString::fromStdString(result.message));
    }
}

void TMainForm::startRun()
{
    m_running = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void TMainForm::finishRun()
{
    // Clicks and keys given while the run worked were held back, not refused: delivered now, a
    // click where the hidden Convert was would land on the shown one and convert everything again.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    m_running = false;
}

bool TMainForm::includeSubfolders()
{
    return !m_dirSelect || m_dirSelect->CheckBox1->checkState() == Qt::Checked;
}

void TMainForm::showBusy(const std::string& status, std::uint64_t totalBytes)
{
    setCursor(Qt::WaitCursor);
    m_totalBytes = totalBytes;
    CodeProgress->setRange(0, kProgressSteps);
    CodeProgress->setValue(0);
    CodeProgress->show();
    showStatus(status);
    Label1->show();
    for (QWidget* button : { OpenBtn, DirSelectBtn, ConvBtn, DeConvBtn, ExitBtn })
        button->hide();
    repaint();
    letWindowPaint(true);
}

void TMainForm::setStatus(const std::string& status)
{
    showStatus(status);
    Label1->repaint();
    letWindowPaint(false);
}

void TMainForm::setProgress(std::uint64_t doneBytes)
{
    int steps = 0;
    if (m_totalBytes > 0) {
        const double share
            = static_cast<double>(std::min(doneBytes, m_totalBytes)) / static_cast<double>(m_totalBytes);
        steps = static_cast<int>(share * kProgressSteps);
    }
    CodeProgress->setValue(steps);
    letWindowPaint(false);
}

void TMainForm::showStatus(const std::string& status)
{
    // The status line ends before "?"; a path too long for it loses middle folders, never its
    // file name.
    const QString text = QString::fromStdString(status);
    const int room = SpeedButton1->x() - 8 - Label1->x();
    const qsizetype pathStart = text.indexOf(QLatin1Char('/'));
    QString shown = text;
    if (pathStart >= 0 && Label1->fontMetrics().horizontalAdvance(text) > room) {
        const QString lead = text.left(pathStart);
        shown = lead
            + ElidePathMiddle(text.mid(pathStart), Label1->fontMetrics(),
                room - Label1->fontMetrics().horizontalAdvance(lead));
    }
    Label1->setText(shown);
    Label1->adjustSize();
}

void TMainForm::showIdle()
{
    CodeProgress->hide();
    Label1->hide();
    for (QWidget* button : { OpenBtn, DirSelectBtn, ConvBtn, DeConvBtn, ExitBtn })
        button->show();
    unsetCursor();
}

void TMainForm::letWindowPaint(bool now)
{
    if (!now && m_sincePaint.isValid() && m_sincePaint.elapsed() < kPaintInterval)
        return;
    // Paint and window-manager events only: a click or key pressed now waits until the run ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.restart();
}

// ---- failures ----

void TMainForm::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        showIdle();
        showFailure(QString::fromUtf8(failure.what()));
    } catch (...) {
        showIdle();
        showFailure(QStringLiteral("An unexpected error stopped the operation."));
    }
}

void TMainForm::showFailure(const QString& message)
{
    ShowErrorMessage(this, message);
}

// ---- keys, mouse and closing ----

bool TMainForm::handleCommandKey(const QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if (!enter && !escape)
        return false;
    // The memo and the help box are multi-line edits: they keep both keys to themselves.
    QWidget* focus = focusWidget();
    if (focus == CodeMemo || focus == RichEdit1)
        return true;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return true;
    QPushButton* button = ConvBtn;
    if (escape)
        button = DeConvBtn;
    else if (auto* focusedButton = qobject_cast<QPushButton*>(focus))
        button = focusedButton;
    if (button->isEnabled() && button->isVisible())
        button->click();
    return true;
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    guarded([&] { handled = handleCommandKey(event); });
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // While a run works, this window takes no input; other windows (the Abort/Retry prompt) do.
    if (m_running && IsUserInput(event->type()) && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this)
        return true;
    if (watched == Label5 && IsMouseEvent(event->type()))
        return label5MouseEvent(static_cast<QMouseEvent*>(event));
    if (watched == Panel1 && event->type() == QEvent::MouseMove) {
        // Moves over the other labels reach the panel too; only its own surface counts.
        if (!Panel1->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            guarded([this] { Panel1MouseMove(); });
    }
    return QWidget::eventFilter(watched, event);
}

bool TMainForm::label5MouseEvent(const QMouseEvent* mouse)
{
    switch (mouse->type()) {
    case QEvent::MouseMove:
        guarded([this] { Label5MouseMove(); });
        break;
    case QEvent::MouseButtonPress:
        m_label5Pressed = mouse->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease:
        // A click is a press and a release both on the link; a double click opens it once.
        if (mouse->button() == Qt::LeftButton && std::exchange(m_label5Pressed, false)
            && Label5->rect().contains(mouse->position().toPoint()))
            guarded([this] { Label5Click(); });
        break;
    default:
        m_label5Pressed = false;
        break;
    }
    return true;
}

// An empty title makes the desktop show the program's name instead; a blank one shows nothing.
// Only the bar gets the blank: the caption, which is the target, stays empty.
void TMainForm::blankTitleBar()
{
    if (windowTitle().isEmpty() && windowHandle())
        windowHandle()->setTitle(QStringLiteral(" "));
}

void TMainForm::showEvent(QShowEvent* event)
{
    blankTitleBar();
    QWidget::showEvent(event);
}

void TMainForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange)
        blankTitleBar();
    QWidget::changeEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A run must finish the file it is rewriting; closing waits until it is done.
    if (m_running)
        event->ignore();
    else
        event->accept();
}

} // namespace tessarin::app
