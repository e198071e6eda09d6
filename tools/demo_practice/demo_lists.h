#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tools {

// Word lists the synthetic practice is made from. Names are common given names and surnames
// combined at random, so no record describes a real person; telephone numbers use the
// fictional 555-01xx range and e-mail addresses the reserved example domains.
namespace demo_lists {

const QStringList& maleFirstNames();
const QStringList& femaleFirstNames();
const QStringList& lastNames();
const QStringList& streetNames();
const QStringList& streetKinds(); // "St", "Ave", ...

struct Place {
    QString city;
    QString state;
    QString zipPrefix; // three digits
    QString areaCode;
};
const QList<Place>& places();

struct Diagnosis {
    QString code; // the practice's own code
    QString description;
    QString icd9;
    QString icd10;
};
const QList<Diagnosis>& diagnoses();

struct Procedure {
    QString code;
    QString description;
    double amount;
};
const QList<Procedure>& procedures();

const QStringList& caseDescriptions();
const QStringList& specialties();
const QStringList& companyNames(); // employers
const QStringList& lawFirmNames(); // attorneys
const QStringList& facilityNames();
const QStringList& carrierNames(); // insurance carriers
const QStringList& pharmacies();
const QStringList& allergies();

} // namespace demo_lists
} // namespace tools
