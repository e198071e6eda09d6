/*
 * Builds, as lists of script lines, the statements that create the shared data dictionary: the
 * database, its properties, its tables with indexes and field rules, its users and groups, and its
 * rights. One static table list feeds both TableNames and TablesScript, and kIndexes is joined to
 * it by table name. Every literal value goes through Quoted, so single quotes inside values are
 * doubled. The functions only return text; running the lines is up to the caller, such as the
 * order server_root::Prepare passes them in.
 */
#include "library/data/shared_data_scripts.h"

#include "library/util/built_in_settings.h"

#include <QList>

namespace shared_data {
namespace {

// One sp_ModifyFieldProperty call; the field, the property and the value are each quoted when
// written.
struct FieldRule {
    const char* field;
    const char* property;
    const char* value;
};

// One CREATE TABLE and the procedure calls that follow it, all emitted together by TablesScript.
struct TableScript {
    const char* name;
    const char* columns; // "Name Type, Name Type, ..."
    bool properties;     // the three table properties (the report tables get an index instead)
    bool memoBlock;      // "Table_Memo_Block_Size" 512
    // Emitted in list order, after the indexes and the table properties.
    QList<FieldRule> fieldRules;
};

// With the value "False", this property makes a field required.
const char* const kNoNull = "Field_Can_Be_Null";
const char* const kDefault = "Field_Default_Value";
const char* const kMin = "Field_Min_Value";
const char* const kMax = "Field_Max_Value";
const char* const kComment = "Comment";

// notNull({"A", "B"}) gives two rules, (A, Field_Can_Be_Null, False) and (B, Field_Can_Be_Null,
// False).
QList<FieldRule> notNull(std::initializer_list<const char*> fields) {
    QList<FieldRule> rules;
    for (const char* field : fields)
        rules << FieldRule{field, kNoNull, "False"};
    return rules;
}

// Built once, on first call, as a function-local static. Its order is the order of the CREATE
// TABLE statements and of TableNames.
const QList<TableScript>& tables() {
    // Where rules are joined with +, the not-null rules come first and the defaults, limits and
    // comments follow, so a field's required flag is set before its default. The tables with
    // properties false have no field rules. The four EV tables and UpdateVersions are the only
    // ones with a memo block size.
    static const QList<TableScript> list{
        {"ARBAT",
         "BundleActivityID Char(38), BundleName Char(260), BundleAppliedAt Char(27), "
         "BundleActivity Memo",
         true, false, notNull({"BundleActivityID"})},
        {"ARRPS",
         "RepeatableParameterID Char(38), ReportID Char(38), RepeatableParameterSetName "
         "Char(255), RepeatableParameters Char(4096), RepeatableParameterSetNote Char(1024)",
         true, false, notNull({"RepeatableParameterID", "ReportID"})},
        {"ARSRS",
         "ScheduledReportID Char(38), ReportID Char(38), RepeatableParameterID Char(38), "
         "ScheduledReportName Char(255), PracticeLocator Char(1024), ADOConnectionString "
         "Char(2048), ScheduledReportNote Char(4096)",
         true, false,
         notNull({"ScheduledReportID", "ReportID", "PracticeLocator", "ADOConnectionString"})},
        {"ARSPS",
         "ParamID Char(38), ReportAuthorID Char(38), UserCanModify Logical, ParamName Char(255), "
         "ParamDescription Char(2048), ParamGUIElement Char(64), ParamValueCalculator Char(64), "
         "ParamIVCSelector Char(64), ParamContent Char(4096)",
         true, false,
         notNull(
             {"ParamID", "UserCanModify", "ParamName", "ParamGUIElement", "ParamValueCalculator"}) +
             QList<FieldRule>{{"UserCanModify", kDefault, "False"}}},
        {"ARSTG",
         "ReportID Char(38), ReportName Char(255), ReportNameUser Char(255), ReportDescription "
         "Char(4096), ReportRevision Integer, ReportDataSource Char(64), ReportImportedBy "
         "Char(128), ReportImportedOn Char(27), ReportIsAvailable Logical, ReportCanBeCheckedOut "
         "Logical, ReportCoreProductOnly Logical, ReportPreGenerate Char(64), ReportPostGenerate "
         "Char(64), ReportPrePrint Char(64), ReportPostPrint Char(64), ReportGeneratedBy "
         "Char(64), ReportAuthorID Char(38), ReportAuthor Char(128), StoredReport Blob",
         true, false,
         notNull({"ReportID", "ReportName", "ReportNameUser", "ReportRevision", "ReportDataSource",
                  "ReportIsAvailable", "ReportCanBeCheckedOut", "ReportCoreProductOnly",
                  "ReportPreGenerate", "ReportPrePrint", "ReportPostPrint", "ReportGeneratedBy"})},
        {"ReportStorage",
         "ReportID INTEGER, ReportName CHAR(255), ReportNameUser CHAR(255), ReportDescription "
         "CHAR(4096), ReportRevision INTEGER, ReportCRC INTEGER, ReportImportedBy CHAR(128), "
         "ReportImportedOn CHAR(27), ReportIsAvailable LOGICAL, ReportIsUserModifiable LOGICAL, "
         "ReportPreGenerate INTEGER, ReportPostGenerate INTEGER, ReportPrePrint INTEGER, "
         "ReportPostPrint INTEGER, ReportGeneratedBy INTEGER, ReportBundleID CHAR(38), "
         "ReportAuthor CHAR(128), StoredReport BLOB",
         false,
         false,
         {}},
        {"ReportSmartParam",
         "ParamID INTEGER, ParamName CHAR(255), ReportBundleID CHAR(38), ParamDescription "
         "CHAR(2048), ParamValueSource INTEGER, ParamInternalValueSource INTEGER, "
         "ParamDisplayValueSource INTEGER, ParamUserCanModify LOGICAL, ParamGenerator CHAR(4096), "
         "ParamValidateOnEntry LOGICAL, ParamValidateOnProcess LOGICAL",
         false,
         false,
         {}},
        {"ReportBundleActivity",
         "BundleActivityID INTEGER, BundleName CHAR(260), BundleAppliedAt CHAR(27), "
         "BundleActivity MEMO",
         false,
         false,
         {}},
        {"HL7Connections",
         "ID AutoInc, [Practice Name] Char(255), CreateDt TimeStamp, UpdateDt TimeStamp, "
         "SynchronizedDt TimeStamp, Sequence Integer, Server Char(255), Database Char(255), "
         "[Connection Name] Char(100), PracticeID Char(20), TargetType Integer, TargetURL "
         "Char(255), TargetPortOut Integer, TargetPortIn Integer, ConnectionTimeout Integer, "
         "TransportType Integer, FilePath Char(255), FileName Char(50), FileOverwrite Logical, "
         "FileNameQualifier Integer, AppointmentWindow Integer, SendAppointments Logical, "
         "IntervalType Integer, Interval Integer, IntervalDays Char(50), IntervalTime TimeStamp, "
         "LastTransmission TimeStamp, SendMessageTypes Char(50), ReceiveMessageTypes Char(50), "
         "Status Integer",
         true,
         false,
         {}},
        {"ReportScheduledReport",
         "ScheduledReportID Integer, ReportID Integer, RepeatableParameterID Integer, "
         "ScheduledReportScheduleName Char(255), PracticeLocator Char(1024), ADOConnectionString "
         "Char(2048), ScheduledReportNote Char(4096)",
         true,
         false,
         {}},
        {"ReportRepeatableParameter",
         "RepeatableParameterID Integer, ReportID Integer, ReportName Char(255), ReportBundleID "
         "Char(38), RepeatableParameterSetName Char(255), RepeatableParameters Char(6144), "
         "RepeatableParameterSetNote Char(1024)",
         true,
         false,
         {}},
        {"DPK_SECONDARY_STORAGE", "ApplicationID Char(10), CurrentKey Integer", true, false, {}},
        {"DATABASE_PRIMARY_KEY", "CurrentKey Integer", true, false, {}},
        {"EVCodeDescriptions",
         "CodeListID Integer, Code Char(10), Description Char(255)",
         true,
         true,
         {}},
        {"EVDetailTemplates",
         "TransactionID Integer, TemplateID Integer, ParentTemplateID Integer, SectionID Integer, "
         "Description Char(50), LoopID Char(10), ElementIDs Char(255), ColumnData Char(255), "
         "DisplayOrder Integer, Options Integer",
         true,
         true,
         {}},
        {"EVPayers",
         "ReceiverID Integer, EVPayerID Integer, PayerID Char(20), Description Char(255), Flags "
         "Integer",
         true,
         true,
         {}},
        {"EVTransactionTemplates",
         "ReceiverID Integer, EVPayerID Integer, TransactionID Integer, TemplateXml Memo",
         true,
         true,
         {}},
        {"UpdateVersions",
         "UpdateDataID Integer, FileName Char(50), FileVersion Char(20), UserCode Char(15), "
         "LockTimeStamp TimeStamp, IsLocked Integer",
         true,
         true,
         {}},
        {"ZVGLU",
         "GL_User_ID Char(38), User_Name Char(10), Full_Name Char(20), User_Password Char(75), "
         "Forgotten_Password_Question Char(75), Forgotten_Password_Answer Char(25), "
         "Is_GLOG_Administrator Logical, Account_Expires TimeStamp, Last_Practice_ID Char(38), "
         "LOU Char(24)",
         true, false,
         notNull({"GL_User_ID", "User_Name", "Full_Name", "Is_GLOG_Administrator"}) +
             QList<FieldRule>{{"LOU", kComment, "Locked out until"}}},
        {"ZVGLP", "GL_User_ID Char(38), User_Password Char(75), May_Use_Password_After Date", true,
         false, notNull({"GL_User_ID", "User_Password", "May_Use_Password_After"})},
        {"ZVGLO",
         "Password_Renewal_Interval Integer, Password_Reuse_Period Integer, "
         "Password_Minimum_Characters Integer, Password_Maximum_Characters Integer, "
         "Require_Alpha_Numeric_Password Logical, Max_Login_Attempts Integer, "
         "Minutes_To_Disable_An_Account Integer, Use_Enter_For_Tab Logical, "
         "Locked_For_Administration Char(36)",
         true, false,
         notNull({"Password_Renewal_Interval", "Password_Reuse_Period",
                  "Password_Minimum_Characters", "Password_Maximum_Characters",
                  "Require_Alpha_Numeric_Password", "Max_Login_Attempts",
                  "Minutes_To_Disable_An_Account", "Use_Enter_For_Tab"}) +
             QList<FieldRule>{
                 {"Password_Renewal_Interval", kMin, "0"},
                 {"Password_Renewal_Interval", kMax, "365"},
                 {"Password_Renewal_Interval", kDefault, "0"},
                 {"Password_Renewal_Interval", kComment,
                  "Must renew password after interval has passed, if 0, password does not "
                  "expire"},
                 {"Password_Reuse_Period", kMin, "0"},
                 {"Password_Reuse_Period", kDefault, "0"},
                 {"Password_Reuse_Period", kComment, "If 0 may reuse password immediately"},
                 {"Password_Minimum_Characters", kMin, "0"},
                 {"Password_Minimum_Characters", kMax, "75"},
                 {"Password_Minimum_Characters", kDefault, "0"},
                 {"Password_Minimum_Characters", kComment, "75 max is from ZVPWD"},
                 {"Password_Maximum_Characters", kMin, "0"},
                 {"Password_Maximum_Characters", kMax, "75"},
                 {"Password_Maximum_Characters", kDefault, "75"},
                 {"Password_Maximum_Characters", kComment, "Max is from ZVPWD"},
                 {"Require_Alpha_Numeric_Password", kDefault, "False"},
                 {"Max_Login_Attempts", kMin, "0"},
                 {"Max_Login_Attempts", kDefault, "5"},
                 {"Max_Login_Attempts", kComment, "If 0, no limit on login attempts"},
                 {"Minutes_To_Disable_An_Account", kMin, "0"},
                 {"Minutes_To_Disable_An_Account", kMax, "1440"},
                 {"Minutes_To_Disable_An_Account", kDefault, "5"},
                 {"Minutes_To_Disable_An_Account", kComment,
                  "Number of minutes to disable an account after Max_Login_Attempts has failed. "
                  "Max is 1 day"},
                 {"Use_Enter_For_Tab", kDefault, "False"},
                 {"Locked_For_Administration", kComment,
                  "If Null, then ok to open administrative screens, otherwise no."}}},
        {"ZVGLM", "GL_User_ID Char(38), GL_Practice_ID Char(38), GL_Practice_User_Code Char(10)",
         true, false, notNull({"GL_User_ID", "GL_Practice_ID", "GL_Practice_User_Code"})},
        {"ZVGLA",
         "Work_Station Char(15), GL_Practice_ID Char(38), GL_User_ID Char(38), Time_To_Expire "
         "Char(24)",
         true, false,
         notNull({"Work_Station", "GL_Practice_ID", "GL_User_ID", "Time_To_Expire"}) +
             QList<FieldRule>{{"Work_Station", kComment, "Generated by calling the WindowsAPI."},
                              {"GL_Practice_ID", kComment,
                               "The practice that is currently global for the workstation."},
                              {"GL_User_ID", kComment, "The user connected to the practice."}}},
    };
    // Returned by reference, so callers loop over the one static list without copying it.
    return list;
}

// Indexes of the tables that have them: table, index file, tag, key.
struct IndexScript {
    // Compared with TableScript::name by exact, case-sensitive match, so "ZVGLU" must be spelled
    // as in tables().
    const char* table;
    // The two ZVGLU tags share one index file.
    const char* file;
    const char* tag;
    const char* key;
};

// A table with several entries gets one sp_CreateIndex per entry, in this order.
const IndexScript kIndexes[] = {
    {"ReportStorage", "ReportStorage.adi", "PRIMARY", "ReportID"},
    {"ReportSmartParam", "ReportSmartParam.adi", "PRIMARY", "ParamID"},
    {"ReportBundleActivity", "ReportBundleActivity.adi", "PRIMARY", "BundleActivityID"},
    {"ZVGLU", "ZVGLU.adi", "GL_USER_ID", "GL_User_ID"},
    {"ZVGLU", "ZVGLU.adi", "USER_NAME", "User_Name"},
};

// A shortcut for C string literals, read as UTF-8 and then quoted.
QString q(const char* text) {
    return Quoted(QString::fromUtf8(text));
}

} // namespace

// O'Brien becomes 'O''Brien', and an empty value becomes ''.
QString Quoted(const QString& value) {
    QString text = value;
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Same order as tables(), so names line up with the CREATE TABLE statements of TablesScript.
QStringList TableNames() {
    QStringList names;
    for (const TableScript& table : tables())
        names << QString::fromLatin1(table.name);
    return names;
}

// One statement; the dictionary is created unencrypted.
QStringList DatabaseScript() {
    return {QStringLiteral("CREATE DATABASE \"SharedData.add\" ENCRYPT False;")};
}

QStringList SettingsScript() {
    const QList<QPair<QString, QString>> properties{
        {QStringLiteral("Version_Major"), q("2")},
        {QStringLiteral("Version_Minor"), q("0")},
        {QStringLiteral("Default_Table_Path"), q("")}, // the root folder, put in at run time
        {QStringLiteral("Temp_Table_Path"), q("")},    // the same
        {QStringLiteral("Log_In_Required"), q("True")},
        {QStringLiteral("Verify_Access_Rights"), q("True")},
        {QStringLiteral("Encrypt_Table_Password"), q("")},
        {QStringLiteral("Encrypt_New_Table"), q("False")},
        {QStringLiteral("Enable_Internet"), q("False")},
        {QStringLiteral("Internet_Security_Level"), q("2")},
        {QStringLiteral("Max_Failed_Attempts"), q("5")},
        {QStringLiteral("Logins_Disabled"), q("False")},
        {QStringLiteral("Logins_Disabled_Msg"), q("")},
        {QStringLiteral("Comment"), q("Data Dictionary File for JqxClinova")},
        {QStringLiteral("User_Defined_Prop"), q("")},
        {QStringLiteral("FTS_Delimiters"), q("")},
        {QStringLiteral("FTS_Noise_Words"), q("")},
        {QStringLiteral("FTS_Drop_Chars"), q("")},
        {QStringLiteral("FTS_Conditional_Chars"), q("")},
        {QStringLiteral("ADMIN_PASSWORD"),
         Quoted(BuiltInValue(BuiltInSecret::SharedAdminPassword))},
    };
    // Seven lines a property; the value stands on the fifth.
    QStringList lines;
    // Version_Major yields: EXECUTE PROCEDURE, sp_ModifyDatabase, (, 'Version_Major',, '2', );,
    // and a blank line. The admin password is quoted like any other value.
    for (const auto& [name, value] : properties)
        lines << QStringLiteral("EXECUTE PROCEDURE") << QStringLiteral("  sp_ModifyDatabase")
              << QStringLiteral("(") << QStringLiteral("  ") + Quoted(name) + QLatin1Char(',')
              << value << QStringLiteral(");") << QString();
    return lines;
}

// Per table the order is: CREATE TABLE, indexes, the three table properties, memo block size,
// ZVGLU's primary key, field rules, and a blank line. Indexes come first because Table_Primary_Key
// names an index tag.
QStringList TablesScript() {
    QStringList lines;
    for (const TableScript& table : tables()) {
        const QString name = QString::fromLatin1(table.name);
        // The APPEND_FAIL target is the table name followed by "fail"; for ZVGLU it is
        // 'ZVGLUfail'.
        const QString fail = Quoted(name + QStringLiteral("fail"));
        lines << QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (");
        // The split works because every column list uses exactly ", " between columns and no
        // column text contains it; "CurrentKey Integer" gives one column.
        const QStringList columns = QString::fromLatin1(table.columns).split(QStringLiteral(", "));
        // Every column but the last ends in a comma, so the column list closes cleanly before ")
        // IN DATABASE;".
        for (int i = 0; i < columns.size(); ++i)
            lines << QStringLiteral("  ") + columns[i] +
                         (i + 1 < columns.size() ? QStringLiteral(",") : QString());
        lines << QStringLiteral(") IN DATABASE;");
        // Appends to lines and reads name and fail by reference, so each call writes for the table
        // of the current loop pass.
        const auto tableProperty = [&](const char* property, const QString& value) {
            lines << QStringLiteral("EXECUTE PROCEDURE sp_ModifyTableProperty( %1, %2, %3, "
                                    "'APPEND_FAIL', %4 );")
                         .arg(Quoted(name), q(property), value, fail);
        };
        // Tables absent from kIndexes simply get no index lines.
        for (const IndexScript& index : kIndexes)
            if (name == QLatin1String(index.table))
                lines << QStringLiteral("EXECUTE PROCEDURE sp_CreateIndex( %1, %2, %3, %4, '', 3, "
                                        "512 );")
                             .arg(Quoted(name), q(index.file), q(index.tag), q(index.key));
        if (table.properties) {
            tableProperty("Table_Auto_Create", q("False"));
            tableProperty("Table_Permission_Level", q("2"));
            tableProperty("Triggers_Disabled", q("False"));
        }
        if (table.memoBlock)
            tableProperty("Table_Memo_Block_Size", q("512"));
        // Only ZVGLU has a declared primary key: the GL_USER_ID tag made just above.
        if (name == QLatin1String("ZVGLU"))
            tableProperty("Table_Primary_Key", q("GL_USER_ID"));
        for (const FieldRule& rule : table.fieldRules)
            lines << QStringLiteral("EXECUTE PROCEDURE sp_ModifyFieldProperty( %1, %2, %3, %4, "
                                    "'APPEND_FAIL', %5 );")
                         .arg(Quoted(name), q(rule.field), q(rule.property), q(rule.value), fail);
        // A blank line ends each table's block.
        lines << QString();
    }
    return lines;
}

// The group is created before the users, and both users before any membership, since adding a user
// to a group needs both to exist. The users' passwords come from built-in values and are quoted.
QStringList UsersScript() {
    return {
        QStringLiteral("/*Create groups*/"),
        QStringLiteral("EXECUTE PROCEDURE sp_CreateGroup( 'Jorvane', '' );"),
        QStringLiteral("/*Create Users*/"),
        QStringLiteral("EXECUTE PROCEDURE sp_CreateUser( 'SharedDataUser', %1, '' );")
            .arg(Quoted(BuiltInValue(BuiltInSecret::SharedDataUserPassword))),
        QStringLiteral("/*Create Users*/"),
        QStringLiteral("EXECUTE PROCEDURE sp_CreateUser( 'HL7User', %1, '' );")
            .arg(Quoted(BuiltInValue(BuiltInSecret::HL7UserPassword))),
        QStringLiteral("/*Add users to groups*/"),
        QStringLiteral("EXECUTE PROCEDURE sp_AddUserToGroup( 'SharedDataUser', 'Jorvane' );"),
        QStringLiteral("/*Add users to groups*/"),
        QStringLiteral("EXECUTE PROCEDURE sp_AddUserToGroup( 'SharedDataUser', 'DB:Backup' );"),
        QStringLiteral("/*Add users to groups*/"),
        QStringLiteral("EXECUTE PROCEDURE sp_AddUserToGroup( 'HL7User', 'Jorvane' );"),
    };
}

// The first tables get Alter and Drop rights and the second only Alter, all for one group, with
// each name bracketed.
QStringList RightsScript(bool withProcedure) {
    QStringList lines;
    for (const char* table :
         {"EVCodeDescriptions", "EVDetailTemplates", "EVPayers", "EVTransactionTemplates",
          "UpdateVersions", "ZVGLU", "ZVGLP", "ZVGLO", "ZVGLM", "ZVGLA"})
        lines << QStringLiteral("GRANT Select, Update, Insert, Delete, Alter, Drop ON [%1] TO "
                                "[Jorvane];")
                     .arg(QString::fromLatin1(table));
    for (const char* table :
         {"arstg", "arsps", "arsrs", "arrps", "arbat", "ReportStorage", "ReportSmartParam",
          "ReportBundleActivity", "ReportScheduledReport", "ReportRepeatableParameter",
          "HL7Connections", "DATABASE_PRIMARY_KEY", "DPK_SECONDARY_STORAGE"})
        lines << QStringLiteral("GRANT select, update, insert, delete, alter ON [%1] TO "
                                "[Jorvane];")
                     .arg(QString::fromLatin1(table));
    lines << QStringLiteral("GRANT Create TABLE TO [Jorvane];")
          << QStringLiteral("Grant create Procedure to [Jorvane];")
          << QStringLiteral("EXECUTE PROCEDURE sp_ModifyPermission( 11, NULL, NULL, 'Jorvane', "
                            "2147483904, FALSE );");
    // Only with withProcedure are the stored procedure and its rights added; server_root::Prepare
    // passes false.
    if (withProcedure)
        lines << QStringLiteral("CREATE PROCEDURE SP_NextPrimaryKey ( AKeyCount INTEGER, AAppID "
                                "VARCHAR ( 10 ) ) FUNCTION \"SP_NextPrimaryKey\" IN LIBRARY "
                                "\".\\COMPANY_STOREDPROCS.AEP\";")
              << QStringLiteral("grant execute, alter on SP_NextPrimaryKey to [Jorvane];");
    return lines;
}

} // namespace shared_data
