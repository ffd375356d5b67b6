#include "Unit1.h"

#include "Application.h"
#include "Desktop.h"
#include "EventGuard.h"
#include "FileOps.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

QString ausgabeverzeichnis;

namespace {
const QString kDescription = QStringLiteral(":/Form1.ui");
const QString kSlogan = QStringLiteral("Sag nein zu Rassismus  -Di no al racismo - Diga não ao racismo - Non au racisme");
} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    Form1 = loadWindowDescription(kDescription, this);
    findComponents();
    setMenuBar(MainMenu1);
    setCentralWidget(Form1);
    setWindowTitle(Form1->windowTitle());
    resize(Form1->size().width(), Form1->size().height() + MainMenu1->sizeHint().height());
    bindEvents(Form1, handlers());
    Application::setMainWindow(this);
    FormCreate(this);
}

void TForm1::FormCreate(QObject*)
{
    ImageControl1->SetBitmap(ImageControl3->Bitmap());
    ImageControl2->SetBitmap(ImageControl3->Bitmap());
    // An unreadable settings file must not keep the window from opening:
    // the user sees why and starts without an output folder.
    guardedCall([] { ausgabeverzeichnis = read_ini(); });
    if (!DirectoryExists(ausgabeverzeichnis))
        ausgabeverzeichnis.clear();
    setWindowTitle(kSlogan);
}

void TForm1::MenuItem9Click(QObject*)
{
    close();
}

void TForm1::findComponents()
{
    const QObject* root = Form1;
    TabControl1 = findComponent<QTabWidget>(root, QStringLiteral("TabControl1"));
    TabItem1 = findComponent<QWidget>(root, QStringLiteral("TabItem1"));
    ImageControl1 = findComponent<TImageControl>(root, QStringLiteral("ImageControl1"));
    Splitter1 = findComponent<TSplitter>(root, QStringLiteral("Splitter1"));
    Panel1 = findComponent<TPanel>(root, QStringLiteral("Panel1"));
    TrackBar1 = findComponent<TTrackBar>(root, QStringLiteral("TrackBar1"));
    Label1 = findComponent<QLabel>(root, QStringLiteral("Label1"));
    Button1 = findComponent<QPushButton>(root, QStringLiteral("Button1"));
    RadioButton3 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton3"));
    RadioButton4 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton4"));
    RadioButton5 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton5"));
    RadioButton6 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton6"));
    RadioButton7 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton7"));
    RadioButton8 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton8"));
    Label4 = findComponent<QLabel>(root, QStringLiteral("Label4"));
    Label5 = findComponent<QLabel>(root, QStringLiteral("Label5"));
    Panel4 = findComponent<TPanel>(root, QStringLiteral("Panel4"));
    RadioButton9 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton9"));
    dest = findComponent<TImage>(root, QStringLiteral("dest"));
    source = findComponent<TImage>(root, QStringLiteral("source"));
    Image1 = findComponent<TImage>(root, QStringLiteral("Image1"));
    ImageControl3 = findComponent<TImageControl>(root, QStringLiteral("ImageControl3"));
    ListBox1 = findComponent<TListBox>(root, QStringLiteral("ListBox1"));
    AniIndicator2 = findComponent<TAniIndicator>(root, QStringLiteral("AniIndicator2"));
    TabItem2 = findComponent<QWidget>(root, QStringLiteral("TabItem2"));
    Panel2 = findComponent<TPanel>(root, QStringLiteral("Panel2"));
    Edit1 = findComponent<QLineEdit>(root, QStringLiteral("Edit1"));
    Label2 = findComponent<QLabel>(root, QStringLiteral("Label2"));
    RadioButton1 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton1"));
    RadioButton2 = findComponent<TRadioButton>(root, QStringLiteral("RadioButton2"));
    Button2 = findComponent<QPushButton>(root, QStringLiteral("Button2"));
    Button5 = findComponent<QPushButton>(root, QStringLiteral("Button5"));
    Edit2 = findComponent<QLineEdit>(root, QStringLiteral("Edit2"));
    Label3 = findComponent<QLabel>(root, QStringLiteral("Label3"));
    Splitter2 = findComponent<TSplitter>(root, QStringLiteral("Splitter2"));
    ImageControl2 = findComponent<TImageControl>(root, QStringLiteral("ImageControl2"));
    Panel3 = findComponent<TPanel>(root, QStringLiteral("Panel3"));
    Button4 = findComponent<QPushButton>(root, QStringLiteral("Button4"));
    Button3 = findComponent<QPushButton>(root, QStringLiteral("Button3"));
    ListBox2 = findComponent<TListBox>(root, QStringLiteral("ListBox2"));
    AniIndicator1 = findComponent<TAniIndicator>(root, QStringLiteral("AniIndicator1"));
    PopupMenu1 = findComponent<QMenu>(root, QStringLiteral("PopupMenu1"));
    MenuItem1 = findComponent<QAction>(root, QStringLiteral("MenuItem1"));
    MenuItem2 = findComponent<QAction>(root, QStringLiteral("MenuItem2"));
    MenuItem3 = findComponent<QAction>(root, QStringLiteral("MenuItem3"));
    MenuItem4 = findComponent<QAction>(root, QStringLiteral("MenuItem4"));
    MenuItem5 = findComponent<QAction>(root, QStringLiteral("MenuItem5"));
    MainMenu1 = findComponent<QMenuBar>(root, QStringLiteral("MainMenu1"));
    MenuItem6 = findComponent<QMenu>(root, QStringLiteral("MenuItem6"));
    MenuItem7 = findComponent<QAction>(root, QStringLiteral("MenuItem7"));
    MenuItem8 = findComponent<QAction>(root, QStringLiteral("MenuItem8"));
    MenuItem9 = findComponent<QAction>(root, QStringLiteral("MenuItem9"));
    MenuItem10 = findComponent<QMenu>(root, QStringLiteral("MenuItem10"));
    MenuItem11 = findComponent<QAction>(root, QStringLiteral("MenuItem11"));
    StyleBook2 = findComponent<TStyleBook>(root, QStringLiteral("StyleBook2"));
}

HandlerTable TForm1::handlers()
{
    using Notify = void (TForm1::*)(QObject*);
    using Drop = void (TForm1::*)(QObject*, const TDragObject&, const QPointF&);
    const std::pair<const char*, Notify> notify[] = {
        {"MenuItem9Click", &TForm1::MenuItem9Click},
        {"ListBox1Click", &TForm1::ListBox1Click},
        {"TrackBar1Change", &TForm1::TrackBar1Change},
        {"RadioButton3Click", &TForm1::RadioButton3Click},
        {"RadioButton4Click", &TForm1::RadioButton4Click},
        {"RadioButton5Click", &TForm1::RadioButton5Click},
        {"RadioButton6Click", &TForm1::RadioButton6Click},
        {"RadioButton7Click", &TForm1::RadioButton7Click},
        {"MenuItem7Click", &TForm1::MenuItem7Click},
        {"Button1Click", &TForm1::Button1Click},
        {"ListBox2Click", &TForm1::ListBox2Click},
        {"Button3Click", &TForm1::Button3Click},
        {"Button4Click", &TForm1::Button4Click},
        {"Button5Click", &TForm1::Button5Click},
        {"MenuItem1Click", &TForm1::MenuItem1Click},
        {"MenuItem2Click", &TForm1::MenuItem2Click},
        {"MenuItem3Click", &TForm1::MenuItem3Click},
        {"MenuItem5Click", &TForm1::MenuItem5Click},
        {"Button2Click", &TForm1::Button2Click},
        {"MenuItem11Click", &TForm1::MenuItem11Click},
    };
    const std::pair<const char*, Drop> drop[] = {
        {"ImageControl1DragDrop", &TForm1::ImageControl1DragDrop},
        {"ImageControl2DragDrop", &TForm1::ImageControl2DragDrop},
    };
    HandlerTable table;
    for (const auto& [name, method] : notify)
        table.notify[QLatin1String(name)] = [this, method = method](QObject* sender) { (this->*method)(sender); };
    for (const auto& [name, method] : drop) {
        table.drop[QLatin1String(name)] = [this, method = method](QObject* sender, const QStringList& files) {
            (this->*method)(sender, TDragObject{files}, QPointF());
        };
    }
    return table;
}
