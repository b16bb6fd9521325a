// The store's tests. They run on the store that CUSTOMFOLDER_STORE_URL names, a PostgreSQL
// server that scripts/postgres.sh started, and without it on the SQLite file of each test's
// project directory: CTest runs them once on each driver.

#include "probe/picturedirectory.h"
#include "store/ui_proc_config_desktop.h"
#include "store/ui_proc_mediainfo_desktop.h"
#include "storelocation.h"
#include "testfolders.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kWriterOption = "--writer"; // runs main as a writer child of a test
constexpr int kWriterLifetimeMs = 60000; // a writer ends by itself should its test be gone
constexpr int kCommitsBeforeKill = 3;
constexpr int kChildWaitMs = 30000;

QString configuredStore()
{
    return qEnvironmentVariable("CUSTOMFOLDER_STORE_URL");
}

bool onSqlite()
{
    return configuredStore().isEmpty();
}

// Every field set, and set apart from the others: swapped columns, a size cut to 32 bits or a
// text taken apart where it holds the punctuation of a list of values would show.
Module_Mediainfo makeRecord(const QString &uuid, int n)
{
    Module_Mediainfo r;
    r.uuid = uuid;
    r.path = QString("/media/Ännö \"Ω\" it's {名前, NULL}\\/clip %1.mp4").arg(n);
    r.category = QString("folder-%1").arg(n);
    r.img = QString("file:///thumbs/%1.png").arg(n);
    r.frameHeight = 1080 + n;
    r.frameWidth = 1920 + n;
    r.fps = 29.97 + n;
    r.resolution = QString("%1 X %2").arg(r.frameWidth).arg(r.frameHeight);
    r.duration = QString("00:01:%1").arg(n, 2, 10, QLatin1Char('0'));
    r.timeLenMsec = 61000 + n;
    r.fileSize = Q_INT64_C(5000000000) + n;
    r.detailInfo = QString("{\"n\":%1}").arg(n);
    r.filePath = QString("/media/copy/%1.mp4").arg(n);
    r.rootIndex = QString::number(n);
    r.isTranscoded = n % 2 == 1;
    r.fileModified = Q_INT64_C(1700000000000) + n;
    return r;
}

QVariantList fields(const Module_Mediainfo &r)
{
    return {r.uuid,     r.path,       r.category,     r.img,         r.frameHeight, r.frameWidth,
            r.fps,      r.resolution, r.duration,     r.timeLenMsec, r.fileSize,    r.detailInfo,
            r.filePath, r.rootIndex,  r.isTranscoded, r.fileModified};
}

QStringList uuidsOf(const QList<Module_Mediainfo> &records)
{
    QStringList uuids;
    for (const Module_Mediainfo &r : records)
        uuids << r.uuid;
    return uuids;
}

// The first column of every row that statement gives, through a connection of the test's own
// to the project's store; a "?" in the statement stands for the project.
QStringList firstColumnOf(const QString &projectDir, const QString &statement)
{
    QStringList values;
    const QString name = "test-column";
    const StoreLocation location = storeLocation(configuredStore(), projectDir);
    {
        QSqlDatabase db = location.addConnection(name);
        db.open();
        QSqlQuery query(db);
        query.prepare(statement);
        if (statement.contains('?'))
            query.bindValue(0, location.project);
        query.exec();
        while (query.next())
            values << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

QStringList storedUuids(const QString &projectDir)
{
    return firstColumnOf(projectDir, "SELECT uuid FROM mediainfo WHERE project=? ORDER BY seq");
}

// Runs the statements on the SQLite file through a connection of the test's own.
void runOnFile(const QString &file, const QStringList &statements)
{
    const QString name = "test-file";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements)
            query.exec(statement);
    }
    QSqlDatabase::removeDatabase(name);
}

// A writer child stores records under these uuids, in this order.
QStringList writtenUuids(int count)
{
    QStringList uuids;
    for (int n = 0; n < count; ++n)
        uuids << QString::number(n);
    return uuids;
}

// The writer child: a count stores that many records and returns without calling commit(); 0
// stores records one after another, with events processed between them, and prints how many it
// has written after each commit until it is killed.
int runWriter(const QString &projectDir, int count)
{
    Utility_CommParam::getInstance()->setProjectPath(projectDir);
    int written = 0;
    QTextStream out(stdout);
    Ui_Proc_MediaInfo_Desktop store(nullptr);
    QObject::connect(&store, &Ui_Proc_MediaInfo_Desktop::committed,
                     [&] { out << written << Qt::endl; });
    const QDeadlineTimer lifetime(kWriterLifetimeMs);
    while (count > 0 ? written < count : !lifetime.hasExpired()) {
        if (!store.replaceMediaInfo(makeRecord(QString::number(written), written)))
            return 1;
        ++written;
        if (count == 0)
            QCoreApplication::processEvents();
    }
    return count > 0 ? 0 : 1;
}

} // namespace

class TestMediaInfoStore : public QObject
{
    Q_OBJECT
private slots:
    void writesComeBackWholeAndAreDurableOnceCommitted_data();
    void writesComeBackWholeAndAreDurableOnceCommitted();
    void twoInstancesShareTheStore();
    void projectsAreKeptApart();
    void picturesGoWithTheirRecords();
    void storedPicturesStayInThePictureDirectory_data();
    void storedPicturesStayInThePictureDirectory();
    void unusableFileFailsWithoutACrash_data();
    void unusableFileFailsWithoutACrash();
    void olderFileIsBroughtUpToDate();
    void cleanExitKeepsEveryWrite();
    void killKeepsEveryCommittedRecord();
    void configuredLocation_data();
    void configuredLocation();
};

void TestMediaInfoStore::writesComeBackWholeAndAreDurableOnceCommitted_data()
{
    QTest::addColumn<bool>("byTimer");
    QTest::addRow("commit()") << false;
    QTest::addRow("timer") << true;
}

// An instance reads its pending writes back at once; they reach the store when committed.
void TestMediaInfoStore::writesComeBackWholeAndAreDurableOnceCommitted()
{
    QFETCH(bool, byTimer);
    ProjectDir project;
    Ui_Proc_MediaInfo_Desktop store(nullptr);
    QSignalSpy committed(&store, &Ui_Proc_MediaInfo_Desktop::committed);
    QVERIFY(store.commit()); // nothing pending
    QVERIFY(store.addMediaInfoList(
            {makeRecord("c", 1), makeRecord("gone", 2), makeRecord("a", 3)}));
    QCOMPARE(committed.count(), 1);

    QVERIFY(store.addMediaInfo(makeRecord("b", 4)));
    QVERIFY(store.replaceMediaInfo(makeRecord("c", 5))); // new values, the same place
    QVERIFY(store.updateMediaInfo(makeRecord("a", 6)));
    QVERIFY(!store.updateMediaInfo(makeRecord("absent", 6)));
    // Only the named fields change; a record that is not stored stays so.
    QVERIFY(store.updateMediaInfoFields(makeRecord("b", 7), {"fps", "duration"}));
    QVERIFY(!store.updateMediaInfoFields(makeRecord("absent", 7), {"fps"}));
    QVERIFY(!store.updateMediaInfoFields(makeRecord("b", 7), {"uuid"}));
    QVERIFY(store.delMediaInfo("gone"));
    // A record without uuid refuses the whole list; the pending writes stay.
    QVERIFY(!store.addMediaInfoList({makeRecord("e", 8), makeRecord("", 9)}));
    Module_Mediainfo b = makeRecord("b", 4);
    b.fps = makeRecord("b", 7).fps;
    b.duration = makeRecord("b", 7).duration;
    const QList<Module_Mediainfo> loaded = store.loadMediaObjlist();
    QCOMPARE(uuidsOf(loaded), (QStringList{"c", "a", "b"}));
    QCOMPARE(fields(loaded.at(0)), fields(makeRecord("c", 5)));
    QCOMPARE(fields(store.getMediaInfo("a")), fields(makeRecord("a", 6)));
    QCOMPARE(fields(store.getMediaInfo("b")), fields(b));
    QVERIFY(store.getMediaInfo("absent").uuid.isEmpty());
    QCOMPARE(storedUuids(project.path()), (QStringList{"c", "gone", "a"}));

    if (byTimer)
        QVERIFY(committed.wait());
    else
        QVERIFY(store.commit());
    QCOMPARE(committed.count(), 2);
    QCOMPARE(storedUuids(project.path()), (QStringList{"c", "a", "b"}));
    QCOMPARE(fields(Ui_Proc_MediaInfo_Desktop(nullptr).getMediaInfo("b")), fields(b));
}

void TestMediaInfoStore::twoInstancesShareTheStore()
{
    ProjectDir project;
    Ui_Proc_MediaInfo_Desktop writer(nullptr);
    Ui_Proc_MediaInfo_Desktop other(nullptr);
    QVERIFY(writer.addMediaInfo(makeRecord("u", 1)));
    QVERIFY(other.getMediaInfo("u").uuid.isEmpty()); // still pending
    QVERIFY(writer.commit());
    QCOMPARE(fields(other.getMediaInfo("u")), fields(makeRecord("u", 1)));
    QVERIFY(writer.replaceMediaInfo(makeRecord("v", 2)));
    QVERIFY(writer.updateMediaInfo(makeRecord("u", 3)));
    // The writer's group holds locks: the other's write to the same record must not wait
    // for them, nor work on the view of the store its last read had. The last write wins.
    QVERIFY(other.updateMediaInfo(makeRecord("u", 4)));
    QVERIFY(other.commit());
    QCOMPARE(fields(writer.getMediaInfo("u")), fields(makeRecord("u", 4)));
    QVERIFY(other.delMediaInfo("u"));
    QVERIFY(other.commit());
    QCOMPARE(uuidsOf(writer.loadMediaObjlist()), QStringList{"v"});
}

// A server keeps a picture only while its record is stored; a SQLite file keeps none.
void TestMediaInfoStore::picturesGoWithTheirRecords()
{
    ProjectDir project;
    Ui_Proc_MediaInfo_Desktop store(nullptr);
    const QVector<StoredPictureFile> slides{{"{s}/1.png", QByteArray("\0\xff\\x", 4)},
                                            {"{s}/2.png", "two"}};
    QCOMPARE(store.keepsPictures(), !onSqlite());
    if (onSqlite()) {
        QVERIFY(!store.storePicture("u", slides));
        return;
    }
    QVERIFY(store.addMediaInfoList({makeRecord("u", 1), makeRecord("v", 2)}));
    QVERIFY(store.storePicture("u", {{"{old}.jpg", "old"}}));
    QVERIFY(store.storePicture("u", slides)); // in place of the one before
    QVERIFY(store.storePicture("v", {{"{v}.jpg", "v"}}));
    QVERIFY(store.storePicture("absent", {{"{a}.jpg", "a"}}));
    QVERIFY(store.commit());
    auto pictures = Ui_Proc_MediaInfo_Desktop(nullptr).loadPictures({"u", "v", "absent"});
    QCOMPARE(pictures.keys().size(), 2);
    QCOMPARE(pictures.value("u").size(), 2);
    QCOMPARE(pictures.value("u").at(0).bytes, slides.at(0).bytes);
    QCOMPARE(pictures.value("u").at(1).name, QString("{s}/2.png"));
    QVERIFY(store.delMediaInfo("u"));
    QVERIFY(store.commit());
    pictures = store.loadPictures({"u", "v"});
    QCOMPARE(pictures.keys(), QStringList{"v"});
}

void TestMediaInfoStore::storedPicturesStayInThePictureDirectory_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("written"); // the picture's name, or empty when refused
    QTest::addRow("thumbnail") << QStringList{"{t}.jpg"} << "{t}.jpg";
    QTest::addRow("slides") << QStringList{"{s}/1.png", "{s}/2.png"} << "{s}";
    QTest::addRow("climbs out") << QStringList{"../x.jpg"} << "";
    QTest::addRow("climbs out of slides") << QStringList{"{s}/../../x.png"} << "";
    QTest::addRow("absolute") << QStringList{"/tmp/x.jpg"} << "";
    QTest::addRow("drive") << QStringList{"C:x.jpg"} << "";
    QTest::addRow("two pictures") << QStringList{"{a}/1.png", "{b}/1.png"} << "";
}

// Names come from a store that other consoles write.
void TestMediaInfoStore::storedPicturesStayInThePictureDirectory()
{
    QFETCH(QStringList, names);
    QFETCH(QString, written);
    ProjectDir project;
    QVector<StoredPictureFile> files;
    for (const QString &name : names)
        files.append({name, "bytes"});
    QCOMPARE(writeMadePicture(files), written.isEmpty() ? QString() : pictureDirectory() + written);
    QDirIterator made(project.path(), QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (made.hasNext())
        paths << made.next();
    QCOMPARE(paths.size(), written.isEmpty() ? 0 : names.size());
    if (!written.isEmpty())
        QCOMPARE(readMadePicture(pictureDirectory() + written).size(), names.size());
}

// The store follows the project directory; a shared store keeps projects apart by name.
void TestMediaInfoStore::projectsAreKeptApart()
{
    ProjectDir first;
    Ui_Proc_MediaInfo_Desktop store(nullptr);
    QVERIFY(store.addMediaInfo(makeRecord("in-first", 1)));
    ProjectDir second; // the first project's group is committed before the store moves
    QVERIFY(store.addMediaInfo(makeRecord("in-second", 2)));
    QVERIFY(store.commit());
    QCOMPARE(storedUuids(first.path()), QStringList{"in-first"});
    QCOMPARE(storedUuids(second.path()), QStringList{"in-second"});
    QCOMPARE(uuidsOf(store.loadMediaObjlist()), QStringList{"in-second"});
    QVERIFY(store.getMediaInfo("in-first").uuid.isEmpty());
    QVERIFY(store.delMediaInfo("in-first"));
    QVERIFY(store.commit());
    QCOMPARE(storedUuids(first.path()), QStringList{"in-first"});
}

void TestMediaInfoStore::unusableFileFailsWithoutACrash_data()
{
    QTest::addColumn<QString>("subDir");
    QTest::addColumn<QByteArray>("content"); // written as the database file; empty: none
    QTest::addColumn<QStringList>("statements"); // run on a new database file
    QTest::addRow("missing directory") << "missing/deeper" << QByteArray() << QStringList();
    QTest::addRow("not a database")
            << QString() << QByteArray("Notes, not a database.\n").repeated(40) << QStringList();
    QTest::addRow("made by a later version")
            << QString() << QByteArray()
            << QStringList{"CREATE TABLE storeversion (version INTEGER)",
                           "INSERT INTO storeversion VALUES (99)"};
}

void TestMediaInfoStore::unusableFileFailsWithoutACrash()
{
    if (!onSqlite())
        QSKIP("a file in the project directory: run on SQLite");
    QFETCH(QString, subDir);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, statements);
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath(subDir);
    const QString file = QDir(dir).filePath(Ui_Proc_MediaInfo_Desktop::databaseFileName());
    if (!content.isEmpty()) {
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(content);
    }
    runOnFile(file, statements);
    const qint64 size = QFileInfo(file).size();
    Utility_CommParam::getInstance()->setProjectPath(dir);
    // One warning for the file, not one per call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^media-info store: cannot use "
                                                          + QRegularExpression::escape(file)));
    Ui_Proc_MediaInfo_Desktop store(nullptr);
    const Module_Mediainfo record = makeRecord("u", 1);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(!store.addMediaInfo(record));
        QVERIFY(!store.replaceMediaInfo(record));
        QVERIFY(!store.addMediaInfoList({record}));
        QVERIFY(!store.updateMediaInfo(record));
        QVERIFY(!store.delMediaInfo(record.uuid));
        QVERIFY(store.getMediaInfo(record.uuid).uuid.isEmpty());
        QVERIFY(store.loadMediaObjlist().isEmpty());
        QVERIFY(store.commit()); // nothing to commit
    }
    QCOMPARE(QFileInfo(file).size(), size); // the user's file is left alone
}

// A file written before records carried their project keeps its records.
void TestMediaInfoStore::olderFileIsBroughtUpToDate()
{
    if (!onSqlite())
        QSKIP("older stores are files in the project directory: run on SQLite");
    ProjectDir project;
    runOnFile(QDir(project.path()).filePath(Ui_Proc_MediaInfo_Desktop::databaseFileName()),
              {"CREATE TABLE mediainfo (seq INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE, "
               "path TEXT, category TEXT, img TEXT, frameHeight INTEGER, frameWidth INTEGER, "
               "fps REAL, resolution TEXT, duration TEXT, timeLenMsec INTEGER, fileSize "
               "INTEGER, detailInfo TEXT, filePath TEXT, rootIndex TEXT, isTranscoded INTEGER)",
               "INSERT INTO mediainfo (uuid, path, fileSize) VALUES ('old', '/a', 5000000000)"});
    Ui_Proc_MediaInfo_Desktop store(nullptr);
    QVERIFY(store.replaceMediaInfo(makeRecord("new", 1)));
    QVERIFY(store.commit());
    const QList<Module_Mediainfo> loaded = store.loadMediaObjlist();
    QCOMPARE(uuidsOf(loaded), (QStringList{"old", "new"}));
    QCOMPARE(loaded.at(0).fileSize, Q_INT64_C(5000000000));
    QCOMPARE(loaded.at(1).fileModified, makeRecord("new", 1).fileModified);
    QCOMPARE(firstColumnOf(project.path(), "SELECT version FROM storeversion"), QStringList{"3"});
}

void TestMediaInfoStore::cleanExitKeepsEveryWrite()
{
    // A group larger than SQLite's page cache; a server's round trips make the point sooner.
    const int count = onSqlite() ? 5000 : 500;
    ProjectDir project;
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(),
                 {kWriterOption, project.path(), QString::number(count)});
    QVERIFY(writer.waitForFinished(kChildWaitMs));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(storedUuids(project.path()), writtenUuids(count));
}

void TestMediaInfoStore::killKeepsEveryCommittedRecord()
{
    ProjectDir project;
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {kWriterOption, project.path(), "0"});
    QByteArray out;
    while (out.count('\n') < kCommitsBeforeKill) {
        QVERIFY(writer.waitForReadyRead(kChildWaitMs));
        out += writer.readAllStandardOutput();
    }
    writer.kill();
    QVERIFY(writer.waitForFinished(kChildWaitMs));
    out += writer.readAllStandardOutput();
    const int committed = out.left(out.lastIndexOf('\n')).split('\n').last().toInt();
    QVERIFY(committed > 0);

    if (onSqlite())
        QCOMPARE(firstColumnOf(project.path(), "PRAGMA integrity_check"), QStringList{"ok"});
    QCOMPARE(storedUuids(project.path()).mid(0, committed), writtenUuids(committed));
}

void TestMediaInfoStore::configuredLocation_data()
{
    QTest::addColumn<QString>("configured");
    // "|" between driver, database, host, port, user, password, options, project; or a problem
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char *name, const char *configured, const QString &expected) {
        QTest::addRow("%s", name) << QString(configured) << expected.split('|');
    };
    const QString timeout = "connect_timeout=3";
    row("default file", "", "QSQLITE|/p/wall/mediainfo.db||-1||||");
    row("shared file", "/srv/shared.db", "QSQLITE|/srv/shared.db||-1||||wall");
    row("server by name", "postgresql://op:s%40cret@db.example:6543/media?sslmode=require",
        "QPSQL|media|db.example|6543|op|s@cret|sslmode=require;" + timeout + "|wall");
    row("Unix socket", "postgres://op@/media?host=/run/sockets&connect_timeout=9",
        "QPSQL|media|/run/sockets|-1|op||connect_timeout=9|wall");
    row("database is the user's", "postgresql:///?user=op&port=5433",
        "QPSQL|op||5433|op||" + timeout + "|wall");
    row("no database", "postgresql://db.example", "the URL names no database");
}

void TestMediaInfoStore::configuredLocation()
{
    QFETCH(QString, configured);
    QFETCH(QStringList, expected);
    const StoreLocation l = storeLocation(configured, "/p/wall");
    if (!l.problem.isEmpty()) {
        QCOMPARE(QStringList{l.problem}, expected);
        return;
    }
    QCOMPARE((QStringList{l.driver, l.databaseName, l.hostName, QString::number(l.port), l.userName,
                          l.password, l.connectOptions, l.project}),
             expected);
    QVERIFY(!l.display().contains("cret"));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    UI_Proc_Config_Desktop::getInstance().setValue(kMediaInfoStoreKey, configuredStore());
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments.at(1) == kWriterOption)
        return runWriter(arguments.at(2), arguments.at(3).toInt());
    TestMediaInfoStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mediainfostore.moc"
