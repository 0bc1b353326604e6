/*
 * Shows a person's card: a header with picture, name and role badge above a table of details.
 * viewDidLoad builds the header and requests the data; handleReply then stores the fields, chooses
 * what the header shows and reloads the table. Row texts live in a map keyed by row kind, so
 * values can be set before any cell exists. In the family form a strip of buttons lets the user
 * swap the shown pupil with another one. User id and the teacher flag must be set before
 * viewDidLoad, which reads both.
 */
#include "account/LQPersonalInfoViewController.h"

#include "ui/ScreenRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "service/OCContentModel.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"
#include "util/DashedNumber.h"
#include "ui/ScreenShowing.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>

namespace {

const QString kPlaceholder = QStringLiteral("teacherholderImage");
// Width divided by height of the header picture: a width of 375 gives a height of about 252. The
// badge position is computed from the same ratio, so header and badges move together.
constexpr qreal kBackgroundRatio = 1.488;



QString textOf(const QJsonObject &object, const char *key)
{
    const auto value = object.value(QLatin1String(key));
    return value.isNull() || value.isUndefined() ? QString() : value.toVariant().toString();
}

// A strip button: photo and name; taps report the position.
class PersonButton final : public QWidget
{
public:
    PersonButton(int position, std::function<void(int)> tapped, QWidget *parent)
        : QWidget(parent)
        , m_position(position)
        , m_tapped(std::move(tapped))
    {
    }

protected:
    // A release outside the button does not count as a tap, so a press can be cancelled by
    // dragging away.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_tapped)
            m_tapped(m_position);
    }

private:
    int m_position;
    std::function<void(int)> m_tapped;
};

} // namespace

LQPersonalInfoViewController::LQPersonalInfoViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Plain, this))
{
    setHidesBottomBarWhenPushed(true);
    m_tableView->setBackgroundColor(QColor(245, 245, 245));
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // The system bar is hidden because viewDidLoad sets up a bar of the screen's own.
    ScreenShowing::hideNavigationBar(this);
}

// Each entry is itself a string holding JSON; entries of other types are skipped, and content that
// is no array gives an empty list. A video with a thumbnail adds that one path, anything else adds
// all its thumbnails. One such video and a post with three photos thus give four paths in one flat
// list.
QStringList LQPersonalInfoViewController::classCircleImages(const QJsonValue &content)
{
    QStringList images;
    if (!content.isArray())
        return images;
    for (const auto &entry : content.toArray()) {
        if (!entry.isString())
            continue;
        const auto body = OCContentModel::initWidthJsonString(entry.toString());
        if (body.videoModel() && !body.videoThumbnail().isEmpty())
            images.append(body.videoThumbnail());
        else
            images.append(body.thumbnailArray());
    }
    return images;
}

// Subtracts the year numbers without looking at month or day: 2012-09-01 seen in 2016 gives 4岁. A
// date in another format, or a result below one, gives an empty string, which leaves the label
// blank.
QString LQPersonalInfoViewController::ageText(const QString &birthdate, const QDate &today)
{
    const QDate born = QDate::fromString(birthdate, QStringLiteral("yyyy-MM-dd"));
    if (!born.isValid())
        return {};
    const int years = today.year() - born.year();
    return years >= 1 ? QStringLiteral("%1岁").arg(years) : QString();
}

// The anchors force a match of the whole text: three leading characters from the listed groups and
// then eight digits. In the 15 group the negated set excludes 4 and every non-digit, so 153 passes
// and 154 fails. Dashes or a country prefix make a number fail, so test the raw number and not the
// dashed one.
bool LQPersonalInfoViewController::isCallableNumber(const QString &number)
{
    static const QRegularExpression pattern(
        QStringLiteral("^((13[0-9])|(14[0-9])|(15[^4,\\D])|(18[0,0-9])|(17[0-9]))\\d{8}$"));
    return pattern.match(number).hasMatch();
}

QString LQPersonalInfoViewController::dashedNumber(const QString &number)
{
    // The leading :: picks the free function; without it the call would find this member again and
    // recurse without end.
    return ::dashedNumber(number);
}

void LQPersonalInfoViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    auto *backdrop = new QWidget(m_tableView);
    backdrop->setStyleSheet(QStringLiteral("background: black;"));
    // Placed one full screen height above the table's top edge, so it lies out of view while the
    // table is at rest.
    backdrop->setGeometry(0, -UIScreenBounds::height(), UIScreenBounds::width(), UIScreenBounds::height());
    backdrop->lower();
    // Must come before the request, because handleReply writes to the header's labels and picture
    // without testing for null.
    buildHeader();
    QImage clear(1, 1, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    setThc_navBarColor(Qt::transparent);
    setThc_navTitle(QStringLiteral("个人信息"));
    setThc_navLeftItemTitle(QStringLiteral("返回"));
    pushThc_navigationItem();
    // The bar has to lie above the table, which fills the whole screen.
    thc_navigationBar()->raise();
    // Shows the row titles with empty values until the reply arrives.
    m_tableView->reloadData();
    requestUserInfoById(m_userId);
}

void LQPersonalInfoViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(rect());
}

void LQPersonalInfoViewController::buildHeader()
{
    const qreal w = UIScreenBounds::width();
    const qreal backgroundHeight = w / kBackgroundRatio;
    m_header = new QWidget;
    m_header->setStyleSheet(QStringLiteral("background: white;"));
    m_header->resize(int(w), int(backgroundHeight + 50));
    auto *background = new platform::ImageView(
        platform::imageNamed(m_isTeacher ? QStringLiteral("message_pro_info_bg_2") : QStringLiteral("message_pro_info_bg_1")),
        m_header);
    background->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    background->setGeometry(0, 0, int(w), int(backgroundHeight));

    const float side = 0.1625f * float(w);
    m_headImageView = new platform::ImageView(platform::imageNamed(kPlaceholder), m_header);
    m_headImageView->setGeometry(10, int(backgroundHeight - 20), int(side), int(side));
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_headImageView->setCornerRadius(side / 2);
    m_headImageView->setBorder(2, Qt::white);

    // QRect::right() is the last pixel inside, hence the +1. At width 375 the picture is 60 wide
    // and starts at 10, so right is 70 and the name begins at 80.
    const int right = m_headImageView->geometry().right() + 1;
    // The nickname handed in by the caller stands here until the reply brings a name.
    m_nameLabel = new QLabel(m_friendNick, m_header);
    // Names come from outside the program; as plain text, any markup in them is shown literally
    // instead of being rendered.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setStyleSheet(QStringLiteral("color: black; font-size: 15px; background: transparent;"));
    m_nameLabel->setGeometry(right + 10, int(backgroundHeight + 3), 200, 20);
    m_ageLabel = new QLabel(m_header);
    m_ageLabel->setTextFormat(Qt::PlainText);
    m_ageLabel->setStyleSheet(QStringLiteral("color: rgb(119, 119, 119); font-size: 14px; background: transparent;"));
    m_ageLabel->setGeometry(right + 60, int(backgroundHeight + 23), 50, 20);
    auto *line = new QWidget(m_header);
    line->setStyleSheet(QStringLiteral("background: rgb(229, 229, 229);"));
    line->setGeometry(0, m_header->height() - 1, int(w), 1);

    if (!m_isTeacher) {
        m_scroll = new QScrollArea(m_header);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        // The strip starts 64 px down and ends 20 px above the picture's lower edge, where the
        // head picture begins. At width 375 it covers 64 to 232.
        m_scroll->setGeometry(0, 64, int(w), std::max(0, int(backgroundHeight - 20 - 64)));
        m_strip = new QWidget;
        m_strip->setStyleSheet(QStringLiteral("background: transparent;"));
        // The scroll area takes ownership of the strip and leaves its size alone, so
        // addPersonButtonToScroolView must resize it to fit the buttons.
        m_scroll->setWidget(m_strip);
    }
    m_tableView->setTableHeaderView(m_header);
}

void LQPersonalInfoViewController::loadHead(platform::ImageView *view, const QString &path)
{
    const QImage placeholder = platform::imageNamed(kPlaceholder);
    if (path.isEmpty()) {
        // A load still running for an earlier path could otherwise finish later and replace the
        // placeholder.
        view->cancelCurrentImageLoad();
        view->setImage(placeholder);
        return;
    }
    view->setImageWithURL(QUrl(ServiceConfig::pictureUrl(path)), placeholder);
}

void LQPersonalInfoViewController::requestUserInfoById(qint64 userId)
{
    // The reply can come after the screen is gone, so the callback tests the guarded pointer
    // before anything else. An error, a body that is no object, or a status other than 1 leaves
    // the card as it was.
    QPointer<LQPersonalInfoViewController> self(this);
    LQHttpDownload::download(kAction, {{QStringLiteral("userId"), QString::number(userId)}},
                             [self](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
        if (!self || error || !json.isObject() || LQHttpDownload::statusOf(json) != 1)
            return;
        self->handleReply(json.object());
    });
}

void LQPersonalInfoViewController::handleReply(const QJsonObject &reply)
{
    // Going through QVariant accepts the id as a number or as numeric text; a missing id becomes
    // 0, which matches none of the roles below.
    m_roleId = reply.value(QStringLiteral("roleId")).toVariant().toLongLong();
    m_nick = textOf(reply, "nick");
    m_picturePath = textOf(reply, "picturePath");
    m_telephone = textOf(reply, "telephone");
    m_sign = textOf(reply, "sign");
    m_sex = textOf(reply, "sex");
    m_schoolId = textOf(reply, "schoolId");
    m_schoolName = textOf(reply, "schoolName");
    m_content = reply.value(QStringLiteral("content"));

    QList<LQPersonalInfoStudentsModel_Internal> pupils;
    for (const auto &entry : reply.value(QStringLiteral("students")).toArray())
        pupils.append(LQPersonalInfoStudentsModel_Internal::initWithStudentsDict(entry.toObject()));
    // The first pupil fills the header in both forms, but only the family form builds the strip.
    if (!pupils.isEmpty()) {
        setPersonInfoModel(pupils.first());
        if (!m_isTeacher) {
            m_personArray = pupils;
            addPersonButtonToScroolView();
        }
    }
    // Role 1 is shown as the pupil, or as a blank card when there is none. Roles 2 and 3 come
    // after the pupil block on purpose: the person's own picture and school replace what the first
    // pupil put there.
    if (m_roleId == 1) {
        if (m_personInfoModel) {
            setPersonInfoModel(*m_personInfoModel);
        } else {
            loadHead(m_headImageView, {});
            m_nameLabel->clear();
            setRowValue(Row::Class, {});
        }
    } else if (m_roleId == 2 || m_roleId == 3) {
        loadHead(m_headImageView, m_picturePath);
        setRowValue(Row::Class, m_schoolName);
        // Without the key the name already shown stays; a key that is present but null clears it.
        if (reply.contains(QStringLiteral("nick")))
            m_nameLabel->setText(m_nick);
    }
    setPersonalLabelGradenMaster(m_roleId == 3, m_roleId == 2, m_roleId == 1);
    setRowValue(Row::Phone, m_telephone);
    setRowValue(Row::Signature, m_sign);
    setClassCircleImages(classCircleImages(m_content));
    // setRowValue changes only the map, so the cells need this reload to pick up the new texts.
    m_tableView->reloadData();
}

void LQPersonalInfoViewController::setPersonInfoModel(const LQPersonalInfoStudentsModel_Internal &pupil)
{
    // Stored because later steps depend on it: PersonButtonTap puts this pupil back into the
    // strip, and the class circle row passes its name and photo on.
    m_personInfoModel = pupil;
    loadHead(m_headImageView, pupil.photoPath);
    setRowValue(Row::Class, pupil.className);
    m_nameLabel->setText(pupil.studentName);
    setRowValue(Row::Relation, pupil.relation);
    m_ageLabel->setText(ageText(pupil.birthdate, DateClock::now().date()));
    m_tableView->reloadData();
}

void LQPersonalInfoViewController::addPersonButtonToScroolView()
{
    // The strip exists only in the family form.
    if (!m_strip)
        return;
    // Only direct children are deleted, since each button deletes its own photo and label; a
    // recursive list would delete those twice.
    qDeleteAll(m_strip->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    if (!m_personArray.isEmpty()) {
        // The pupil in the header leaves the array, so the array holds just the pupils who are not
        // being shown.
        setPersonInfoModel(m_personArray.takeFirst());
    }
    const qreal w = UIScreenBounds::width();
    const int buttonWidth = int(w / 3);
    int left = int((w - buttonWidth) / 2);
    // Position 0 is the person, and position p is pupil p - 1 of the array, hence the <=. At width
    // 375 buttons are 125 wide and the first starts at 125, in the middle. With two pupils left
    // the strip ends at 500 and scrolls.
    for (int position = 0; position <= m_personArray.size(); ++position) {
        auto *button = getPersonButton(position);
        button->setGeometry(left, (m_scroll->height() - 110) / 2, buttonWidth, 110);
        left += buttonWidth;
    }
    m_strip->resize(left, m_scroll->height());
}

QWidget *LQPersonalInfoViewController::getPersonButton(int position)
{
    const qreal w = UIScreenBounds::width();
    const qreal h = UIScreenBounds::height();
    const qreal third = w / 3;
    // The extra 0.1 in the limits absorbs rounding in the real-valued height. On a 375 by 667
    // screen the photo side is 75 and d is 45, so the name starts at 90 and ends at the button's
    // lower edge of 110.
    const qreal side = h <= 480.1 ? third * 0.7 : third * 0.6;
    const int d = h <= 480.1 ? 35 : h <= 568.1 ? 40 : h <= 667.1 ? 45 : 50;
    QPointer<LQPersonalInfoViewController> self(this);
    auto *button = new PersonButton(position, [self](int p) { if (self) self->PersonButtonTap(p); }, m_strip);
    // PersonButtonTap finds the button by this name, and its photo and label by the names 1000 and
    // 1001, so change them in both places.
    button->setObjectName(QString::number(kFirstPersonButtonTag + position));
    button->resize(int(third), 110);
    auto *photo = new platform::ImageView(button);
    photo->setObjectName(QStringLiteral("1000"));
    photo->setGeometry(int((third - side) / 2), int(55 - 10 - side / 2), int(side), int(side));
    photo->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    photo->setCornerRadius(side / 2);
    photo->setBorder(2, Qt::white);
    auto *name = new QLabel(button);
    name->setObjectName(QStringLiteral("1001"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color: white; font-size: 15px; background: transparent;"));
    name->setGeometry(0, 55 + d - 10, int(third), 20);
    const bool person = position == 0;
    // Left empty for the person; the lines below read it only for positions from 1 up.
    const auto pupil = person ? std::nullopt : std::optional(m_personArray.value(position - 1));
    loadHead(photo, person ? m_picturePath : pupil->photoPath);
    name->setText(person ? m_nick : pupil->studentName);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it must be
    // shown explicitly.
    button->show();
    return button;
}

void LQPersonalInfoViewController::PersonButtonTap(int position)
{
    // Position 0, the person's own button, does nothing; only pupils can be swapped into the
    // header.
    if (position < 1 || position > m_personArray.size() || !m_personInfoModel)
        return;
    // Copied, because the next line overwrites its slot. With A in the header and B, C in the
    // array, tapping position 2 shows C and leaves B, A.
    const auto tapped = m_personArray.at(position - 1);
    m_personArray[position - 1] = *m_personInfoModel;
    setPersonInfoModel(tapped);
    // The button is updated in place instead of rebuilding the strip, so it is not deleted while
    // its own mouse event is still running.
    if (auto *button = m_strip->findChild<QWidget *>(QString::number(kFirstPersonButtonTag + position))) {
        const auto &previous = m_personArray.at(position - 1);
        loadHead(button->findChild<platform::ImageView *>(QStringLiteral("1000")), previous.photoPath);
        button->findChild<QLabel *>(QStringLiteral("1001"))->setText(previous.studentName);
    }
}

void LQPersonalInfoViewController::setPersonalLabelGradenMaster(bool master, bool teacher, bool student)
{
    // The badges are rebuilt on every reply; the old ones go first so that they do not pile up.
    qDeleteAll(m_badges);
    m_badges.clear();
    if (!master && !teacher && !student)
        return;
    const qreal top = UIScreenBounds::width() / kBackgroundRatio + 25;
    int x = m_headImageView->geometry().right() + 1 + 10;
    const struct { bool on; const char *image; } badges[] = {
        {master, "message_label_garden_icon"}, {teacher, "message_label_teacher_icon"}, {student, "message_label_student_icon"}};
    for (const auto &badge : badges) {
        if (!badge.on)
            continue;
        auto *view = new platform::ImageView(platform::imageNamed(QString::fromUtf8(badge.image)), m_header);
        view->setGeometry(x, int(top), 11, 15);
        view->show();
        m_badges.append(view);
        // Badge width 11 plus a gap of 5.
        x += 16;
    }
    m_ageLabel->setVisible(student);
    // The pupil badge is last in the table, so last() is that badge. When it stands alone at width
    // 375 it begins at 80, and the age label moves to 96.
    if (student)
        m_ageLabel->move(m_badges.last()->geometry().right() + 1 + 5, int(top - 2));
}

void LQPersonalInfoViewController::setClassCircleImages(const QStringList &images)
{
    // Stored before layout, because the view for the pictures does not exist until its cell is
    // created; that cell then calls layoutClassCircle itself.
    m_imagePathArray = images;
    layoutClassCircle();
}

void LQPersonalInfoViewController::layoutClassCircle()
{
    if (!m_classCircleView)
        return;
    qDeleteAll(m_classCircleView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // At most five pictures are shown. With a side of 35 and a step of 42 they stand 7 apart, and
    // the fifth ends at 203.
    for (int i = 0; i < std::min<qsizetype>(5, m_imagePathArray.size()); ++i) {
        auto *picture = new platform::ImageView(m_classCircleView);
        picture->setGeometry(42 * i, (m_classCircleView->height() - 35) / 2, 35, 35);
        picture->setCornerRadius(4);
        picture->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        picture->setImageWithURL(QUrl(ServiceConfig::pictureUrl(m_imagePathArray.at(i))));
        picture->show();
    }
}

// Maps a row number to its meaning; the staff form has no relation row. A number out of range is
// clamped to the first or last row.
LQPersonalInfoViewController::Row LQPersonalInfoViewController::rowKind(int row) const
{
    static const Row staff[] = {Row::Class, Row::Phone, Row::Signature, Row::ClassCircle};
    static const Row family[] = {Row::Class, Row::Relation, Row::Phone, Row::Signature, Row::ClassCircle};
    return m_isTeacher ? staff[std::clamp(row, 0, 3)] : family[std::clamp(row, 0, 4)];
}

void LQPersonalInfoViewController::setRowValue(Row row, const QString &value)
{
    // Keyed by kind and not by row number, since the phone is row 1 for staff and row 2 for
    // families.
    m_rowValues.insert(int(row), value);
}

QString LQPersonalInfoViewController::rowValue(int row) const
{
    return m_rowValues.value(int(rowKind(row)));
}

platform::TableViewCell *LQPersonalInfoViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                             const platform::IndexPath &indexPath)
{
    // Each row has its own reuse identifier, so a cell built with the call icon or the picture
    // view does not come back for another row.
    const QString identifier = QStringLiteral("cell%1").arg(indexPath.row);
    auto *cell = tableView->dequeueReusableCell(identifier);
    const Row kind = rowKind(indexPath.row);
    QFont titleFont;
    titleFont.setPixelSize(14);
    // All titles get the width of this four-character title and are right-aligned, so the values
    // start on one line.
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("个性签名"));
    const int valueLeft = 16 + titleWidth + 10;
    const int rowHeight = int(heightForRowAtIndexPath(tableView, indexPath));
    if (!cell) {
        cell = new platform::TableViewCell(platform::TableViewCell::Style::Default, identifier);
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
        auto *title = new QLabel(cell);
        title->setObjectName(QStringLiteral("title"));
        title->setFont(titleFont);
        title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        title->setStyleSheet(QStringLiteral("color: rgb(122, 122, 122);"));
        title->setGeometry(16, 0, titleWidth, rowHeight);
        if (kind == Row::ClassCircle) {
            cell->setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
            m_classCircleView = new QWidget(cell);
            m_classCircleView->setGeometry(valueLeft, 0, UIScreenBounds::width() - valueLeft - 30, rowHeight);
            // Images may have arrived before this cell was created, so they are laid out at once.
            layoutClassCircle();
        } else {
            auto *value = new QLabel(cell);
            value->setObjectName(QStringLiteral("value"));
            value->setTextFormat(Qt::PlainText);
            value->setStyleSheet(QStringLiteral("color: black; font-size: 15px;"));
            // The phone row leaves 45 px free on the right, exactly the width of the call icon.
            value->setGeometry(valueLeft, 0, UIScreenBounds::width() - valueLeft - (kind == Row::Phone ? 45 : 10), rowHeight);
            if (kind == Row::Phone) {
                auto *call = new platform::ImageView(platform::imageNamed(QStringLiteral("message_pro_info_call_icon")), cell);
                call->setObjectName(QStringLiteral("call"));
                call->setContentMode(platform::ImageView::ContentMode::Center);
                call->setGeometry(UIScreenBounds::width() - 45, 0, 45, rowHeight);
            }
        }
    }
    // Indexed by the number of the Row value, so the order must follow that enum. The empty slot
    // belongs to the relation row, whose title is set separately below.
    static const char *const staffTitles[] = {"所在园", "", "手机号码", "个性签名", "班级圈"};
    const char *title = kind == Row::Class && !m_isTeacher ? "所在班"
                        : kind == Row::Relation          ? "关系"
                                                         : staffTitles[int(kind)];
    cell->findChild<QLabel *>(QStringLiteral("title"))->setText(QString::fromUtf8(title));
    // The class circle cell has no value label and only the phone cell has a call icon, so both
    // lookups can give null. Texts are set on reused cells too, which is how a reload shows new
    // data.
    if (auto *value = cell->findChild<QLabel *>(QStringLiteral("value")))
        value->setText(m_rowValues.value(int(kind)));
    if (auto *call = cell->findChild<platform::ImageView *>(QStringLiteral("call")))
        call->setVisible(!m_telephone.isEmpty());
    return cell;
}

qreal LQPersonalInfoViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // cellForRowAtIndexPath asks this same method, so a cell's contents are sized to the height
    // the table uses.
    return !m_isTeacher && rowKind(indexPath.row) == Row::ClassCircle ? 64 : 48;
}

void LQPersonalInfoViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    const Row kind = rowKind(indexPath.row);
    if (kind == Row::Phone) {
        callPhone();
    } else if (kind == Row::ClassCircle) {
        const bool forMyself = Preference::defaultPreference().userId().toLongLong() == m_userId;
        QVariantMap arguments{{QStringLiteral("userId"), m_userId},
                              {QStringLiteral("isForMyself"), forMyself},
                              {QStringLiteral("isForTeacher"), m_isTeacher}};
        // For a teacher the person's own name and picture go along; otherwise those of the pupil
        // now in the header, so an earlier swap is respected. With no pupil both entries are left
        // out.
        if (m_isTeacher) {
            arguments.insert(QStringLiteral("userName"), m_nick);
            arguments.insert(QStringLiteral("photoPath"), m_picturePath);
        } else if (m_personInfoModel) {
            arguments.insert(QStringLiteral("userName"), m_personInfoModel->studentName);
            arguments.insert(QStringLiteral("photoPath"), m_personInfoModel->photoPath);
        }
        if (auto *navigation = navigationController())
            navigation->pushViewController(
                ScreenRegistry::make(QStringLiteral("LQGrowthRecordViewController"), arguments, QStringLiteral("成长记录")),
                true);
    }
}

void LQPersonalInfoViewController::callPhone()
{
    // An empty number is ignored silently, in line with the hidden call icon; one that fails the
    // pattern gets a message.
    if (m_telephone.isEmpty())
        return;
    if (!isCallableNumber(m_telephone)) {
        showMessageWithHUD(kInvalidPhoneText);
        return;
    }
    // The callback captures a copy, so it does not touch the screen, which may be gone when the
    // user answers.
    const QString number = m_telephone;
    auto *alert = new platform::AlertView(dashedNumber(number), QString(), QStringLiteral("呼叫"),
                                          {QStringLiteral("取消")}, [number](platform::AlertView *, int index) {
        // Index 0 is the call button. The raw number is dialled; the dashed form is only for the
        // title.
        if (index == 0)
            QDesktopServices::openUrl(QUrl(QStringLiteral("tel://") + number));
    });
    alert->setTag(kCallAlertTag);
    alert->show();
}
