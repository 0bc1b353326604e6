/*
 * Collects name, password, kindergarten and area, then either registers a teacher at once or hands
 * the answers to the director's next step. The area comes from three linked wheels fed by a
 * bundled JSON list: choosing a province refills the city and district wheels, choosing a city
 * refills the districts. A choice ends in pickerViewDidSelectRow, which updates m_locate, the
 * visible text and m_addressInfo, the version that is sent. m_reloading keeps the code's own
 * changes to the wheels from being taken for the user's choices.
 */
#include "account/LQNewRegisterThreeViewController.h"

#include "account/AccountLook.h"
#include "account/LQNewRegisterFourViewController.h"
#include "account/LQNewRegisterViewController.h"
#include "account/LoginShell.h"
#include "account/PasswordRule.h"
#include "platform/ui/PickerWheel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenRequest.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {

// Four rows of 44 plus the three 1-pixel lines between them: 4 * 44 + 3 = 179.
constexpr int kHeaderHeight = 179;
constexpr int kRowHeight = 44;
constexpr int kPickerHeight = 216;

QString district(const QJsonArray &areas, int row)
{
    // A row outside the list gives an empty string, so a city without districts still yields a
    // third part.
    return row >= 0 && row < areas.size() ? areas.at(row).toString() : QString(QLatin1String(""));
}

QString firstDistrict(const QJsonArray &areas)
{
    return district(areas, 0);
}

} // namespace

LQNewRegisterThreeViewController::LQNewRegisterThreeViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

QJsonArray LQNewRegisterThreeViewController::loadAreaList()
{
    // A list that cannot be opened or parsed, or whose top level is not an array, comes back as an
    // empty array, which setProvince can take.
    QFile file(QStringLiteral(":/account/area.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

void LQNewRegisterThreeViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("完善资料"));
    setShowLeft(true);
    AccountLook::setBackground(this, QColor(234, 234, 234));
    AccountLook::endEditingOnBackgroundTouch(this);
    // m_roleType must be set before the view loads, since it decides the button here. A role that
    // is neither director nor teacher leaves the title empty and gets no button.
    QString rightTitle;
    if (m_roleType == LQNewRegisterViewController::kDirectorRole)
        rightTitle = QStringLiteral("下一步");
    else if (m_roleType == LQNewRegisterViewController::kTeacherRole)
        rightTitle = QStringLiteral("完成");
    if (!rightTitle.isEmpty()) {
        QPointer<LQNewRegisterThreeViewController> self(this);
        auto *item = new platform::BarButtonItem(rightTitle, [self] {
            if (self)
                self->rightItemClick();
        });
        item->setTitleColor(Qt::white);
        navigationItem()->setRightBarButtonItem(item);
    }

    m_header = new QWidget(this);
    AccountLook::setBackground(m_header, Qt::white);
    const struct
    {
        const char *caption;
        const char *placeholder;
        // Address of the member to fill, so that the loop below can create the fields and store
        // each one in its own member.
        QLineEdit **field;
    } rows[] = {
        {"姓名", "请输入真实姓名", &m_nameTextField},
        {"设置密码", "不得少于6位密码", &m_psdTextField},
        {"幼儿园名", "请输入完整名称", &m_schoolTextField},
        {"选择所在地", "地区信息", &m_addressTextField},
    };
    int y = 0;
    for (const auto &row : rows) {
        auto *caption = AccountLook::plainLabel(QString::fromUtf8(row.caption), 15, QColor(80, 80, 80), m_header);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setGeometry(15, y, 100, kRowHeight);
        auto *field = AccountLook::textField(QString::fromUtf8(row.placeholder), m_header);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // layoutViews reads this property to place the field again after a resize. The tops run 0,
        // 45, 90 and 135, with the lines at 44, 89 and 134.
        field->setProperty("rowTop", y);
        *row.field = field;
        if (y > 0) {
            auto *line = new QWidget(m_header);
            line->setObjectName(QStringLiteral("line"));
            line->setProperty("rowTop", y - 1);
            AccountLook::setBackground(line, AccountLook::kLineGrey);
        }
        y += kRowHeight + 1;
    }
    AccountLook::makeSecure(m_psdTextField);
    // The area comes from the wheels only.
    m_addressTextField->setReadOnly(true);
    m_addressTextField->installEventFilter(this);

    m_pickerView = new QWidget(this);
    AccountLook::setBackground(m_pickerView, QColor(245, 245, 245));
    auto *layout = new QHBoxLayout(m_pickerView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int component = 0; component < 3; ++component) {
        // The wheels are the area field's input view: tapping them keeps the
        // field editing (and so the picker on screen).
        auto *wheel = new platform::PickerWheel(m_pickerView);
        wheel->setObjectName(QStringLiteral("wheel%1").arg(component));
        layout->addWidget(wheel);
        m_wheels.append(wheel);
        // Clearing a wheel reports row -1 and refilling it selects row 0. Neither is a choice by
        // the user, so the handler drops both.
        connect(wheel, &QListWidget::currentRowChanged, this, [this, component](int row) {
            if (!m_reloading && row >= 0)
                pickerViewDidSelectRow(row, component);
        });
    }
    m_pickerView->setVisible(false);
    // Must follow the creation of the wheels, because setProvince refills them. It leaves the area
    // field blank, so the area still counts as missing until a row is picked.
    setProvince(loadAreaList());
    layoutViews();
}

void LQNewRegisterThreeViewController::setProvince(const QJsonArray &province)
{
    m_province = province;
    // On an empty array first() gives an undefined value, which toObject() turns into an empty
    // object. An empty list therefore ends in empty cities, areas and names.
    const auto first = m_province.first().toObject();
    m_cities = first.value(QStringLiteral("cities")).toArray();
    const auto firstCity = m_cities.first().toObject();
    m_areas = firstCity.value(QStringLiteral("areas")).toArray();
    m_locate.state = first.value(QStringLiteral("state")).toString();
    m_locate.city = firstCity.value(QStringLiteral("city")).toString();
    m_locate.district = firstDistrict(m_areas);
    for (int component = 0; component < m_wheels.size(); ++component)
        reloadWheel(component);
}

// Fills one wheel from the member behind it, so m_cities or m_areas must hold the new list before
// the call. The wheel ends on row 0, which matches the first entry that the callers store in
// m_locate.
void LQNewRegisterThreeViewController::reloadWheel(int component)
{
    if (component >= m_wheels.size())
        return;
    auto *wheel = m_wheels.at(component);
    m_reloading = true;
    wheel->clear();
    if (component == 0) {
        for (const auto &entry : std::as_const(m_province))
            wheel->addItem(entry.toObject().value(QStringLiteral("state")).toString());
    } else if (component == 1) {
        for (const auto &entry : std::as_const(m_cities))
            wheel->addItem(entry.toObject().value(QStringLiteral("city")).toString());
    } else if (m_areas.isEmpty()) {
        // A blank row stands in for a missing district list, so that the wheel still has a row 0
        // to select.
        wheel->addItem(QString());
    } else {
        for (const auto &entry : std::as_const(m_areas))
            wheel->addItem(entry.toString());
    }
    for (int row = 0; row < wheel->count(); ++row)
        wheel->item(row)->setTextAlignment(Qt::AlignCenter);
    wheel->setCurrentRow(0);
    m_reloading = false;
}

void LQNewRegisterThreeViewController::pickerViewDidSelectRow(int row, int component)
{
    // When the call comes from a wheel's signal the row already matches and this is skipped. A
    // direct call moves the wheel here, with m_reloading set so that the move does not lead back
    // into this method.
    if (component < m_wheels.size() && m_wheels.at(component)->currentRow() != row) {
        m_reloading = true;
        m_wheels.at(component)->setCurrentRow(row);
        m_reloading = false;
    }
    // A new province outdates both lists below it. The cities are replaced first, then the
    // districts of the first city, so that the three parts of m_locate belong together.
    if (component == 0 && row < m_province.size()) {
        const auto province = m_province.at(row).toObject();
        m_cities = province.value(QStringLiteral("cities")).toArray();
        reloadWheel(1);
        const auto city = m_cities.first().toObject();
        m_areas = city.value(QStringLiteral("areas")).toArray();
        reloadWheel(2);
        m_locate.state = province.value(QStringLiteral("state")).toString();
        m_locate.city = city.value(QStringLiteral("city")).toString();
        m_locate.district = firstDistrict(m_areas);
    } else if (component == 1 && row < m_cities.size()) {
        const auto city = m_cities.at(row).toObject();
        m_areas = city.value(QStringLiteral("areas")).toArray();
        reloadWheel(2);
        m_locate.city = city.value(QStringLiteral("city")).toString();
        m_locate.district = firstDistrict(m_areas);
    } else if (component == 2) {
        m_locate.district = district(m_areas, row);
    } else {
        // Reached for a province or city row past the end of its list; the text and m_addressInfo
        // then keep their last value.
        return;
    }
    // The field shows the parts with spaces while the form gets them joined: A, B and C become "A
    // B C" on screen and "ABC" in m_addressInfo.
    m_addressTextField->setText(QStringLiteral("%1 %2 %3").arg(m_locate.state, m_locate.city, m_locate.district));
    m_addressInfo = m_locate.state + m_locate.city + m_locate.district;
}

bool LQNewRegisterThreeViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_addressTextField) {
        // The press is handled as well as the focus change, because tapping a field that already
        // has the focus sends no FocusIn. The event is passed on afterwards, so the field still
        // gets it.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
            m_pickerView->setVisible(true);
        else if (event->type() == QEvent::FocusOut)
            m_pickerView->setVisible(false);
    }
    return CommonViewController::eventFilter(watched, event);
}

void LQNewRegisterThreeViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQNewRegisterThreeViewController::layoutViews()
{
    // A resize can arrive before viewDidLoad has created the header.
    if (!m_header)
        return;
    m_header->setGeometry(0, topLayoutGuide(), width(), kHeaderHeight);
    for (auto *child : m_header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const int top = child->property("rowTop").toInt();
        // Captions match neither branch and keep the geometry they got when created. Fields start
        // at 120 and end 15 short of the right edge, so at a width of 375 they are 240 wide.
        if (child->objectName() == QLatin1String("line"))
            child->setGeometry(0, top, width(), 1);
        else if (qobject_cast<QLineEdit *>(child))
            child->setGeometry(120, top, width() - 135, kRowHeight);
    }
    // Docked to the bottom edge and raised, because in a low window it can overlap the header.
    m_pickerView->setGeometry(0, height() - kPickerHeight, width(), kPickerHeight);
    m_pickerView->raise();
}

void LQNewRegisterThreeViewController::rightItemClick()
{
    AccountLook::endEditing(this);
    const auto password = m_psdTextField->text();
    if (m_nameTextField->text().isEmpty()) {
        showMessageWithHUD(kNoName);
        return;
    }
    // Any problem other than a wrong character gets the length message. Step four splits the other
    // way: only a password that is too short has its own text there.
    if (const auto problem = PasswordRule::check(password); problem != PasswordRule::Problem::None) {
        showMessageWithHUD(problem == PasswordRule::Problem::Characters ? kSpecialCharacters : kBadLength);
        return;
    }
    if (m_schoolTextField->text().isEmpty()) {
        showMessageWithHUD(kNoSchool);
        return;
    }
    if (m_addressTextField->text().isEmpty()) {
        showMessageWithHUD(kNoArea);
        return;
    }
    if (m_roleType == LQNewRegisterViewController::kDirectorRole) {
        auto *next = new LQNewRegisterFourViewController;
        next->setPhone(m_phone);
        next->setRoleType(m_roleType);
        // Step four receives the hash instead of the typed password and passes it on as it is.
        next->setPsd(PasswordRule::hash(password));
        next->setName(m_nameTextField->text());
        next->setSchool(m_schoolTextField->text());
        next->setAddress(m_addressInfo);
        navigationController()->pushViewController(next, true);
        return;
    }
    if (m_roleType == LQNewRegisterViewController::kTeacherRole)
        sendTeacherRegistration();
}

// Reads the fields without testing them again, so it relies on the checks rightItemClick has just
// made. The form has the same keys as the director's, less the two camera entries.
void LQNewRegisterThreeViewController::sendTeacherRegistration()
{
    m_psd = PasswordRule::hash(m_psdTextField->text());
    QVariantMap form{
        {QStringLiteral("userName"), m_phone},
        {QStringLiteral("password"), m_psd},
        {QStringLiteral("roleType"), LQNewRegisterViewController::kTeacherRole},
        {QStringLiteral("nick"), m_nameTextField->text()},
        {QStringLiteral("schoolName"), m_schoolTextField->text()},
    };
    if (!m_addressInfo.isNull())
        form.insert(QStringLiteral("addressName"), m_addressInfo);
    ScreenRequest::sendForm(this, kRegisterAction, form, kFailed, [this](const QJsonDocument &) {
        showMessageWithHUD(kRegistered);
        // A director has to confirm a dialog before this switch; for a teacher it follows the
        // success message after the delay alone.
        platform::after(kRootDelayMs, this, [] { LoginShell::makeLoginScreenRoot(); });
    });
}
