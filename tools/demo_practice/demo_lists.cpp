/*
 * Holds the vocabularies the demo builder draws from. Each accessor builds its list once, in a
 * function-local static on the first call, and hands out a const reference to it after that. Plain
 * word lists are written as one '|'-separated Latin-1 string and split by words(); places,
 * diagnoses and procedures are brace-initialised structs. The builder picks entries by index or at
 * random, so the order and length of each list are part of the generated data: reordering or
 * adding an entry changes what a given seed produces. Some positions are relied on, such as the
 * first place and the ninth carrier.
 */
#include "tools/demo_practice/demo_lists.h"

namespace tools::demo_lists {

namespace {

// Splits at every '|' and trims nothing, so a space beside a separator stays in the entry, and an
// empty segment, as from a doubled '|', becomes an empty string that a pick could return as a
// blank name. fromLatin1 maps each byte to one character, which is enough for the plain ASCII text
// passed here.
QStringList words(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char('|'));
}

} // namespace

// Initialised once on the first call; C++ makes that initialisation thread-safe, and every later
// call returns the same list. The builder passes this list or femaleFirstNames to pick, depending
// on a drawn sex. It also lowercases the chosen name into provider and patient e-mail addresses,
// so an entry's characters end up in those addresses.
const QStringList& maleFirstNames() {
    static const QStringList l =
        words("James|John|Robert|Michael|William|David|Richard|Joseph|Thomas|Charles|Christopher|"
              "Daniel|Matthew|Anthony|Mark|Donald|Steven|Paul|Andrew|Joshua|Kenneth|Kevin|Brian|"
              "George|Timothy|Ronald|Edward|Jason|Jeffrey|Ryan|Jacob|Gary|Nicholas|Eric|Jonathan|"
              "Stephen|Larry|Justin|Scott|Brandon|Benjamin|Samuel|Gregory|Alexander|Frank|Patrick|"
              "Raymond|Jack|Dennis|Jerry|Tyler|Aaron|Jose|Adam|Nathan|Henry|Douglas|Zachary|Peter|"
              "Kyle|Ethan|Walter|Noah|Jeremy|Christian|Keith|Roger|Terry|Gerald|Harold|Sean|Austin|"
              "Carl|Arthur|Lawrence|Dylan|Jesse|Jordan|Bryan|Billy|Joe|Bruce|Gabriel|Logan|Albert|"
              "Willie|Alan|Juan|Wayne|Elijah|Randy|Roy|Vincent|Ralph|Eugene|Russell|Bobby|Mason|"
              "Philip|Louis|Luis|Omar|Wei|Hiroshi|Ahmed|Ravi|Mateo");
    return l;
}

// The female counterpart. The sex is drawn first and only then one of the two lists is picked
// from, so the lists need not have the same length.
const QStringList& femaleFirstNames() {
    static const QStringList l = words(
        "Mary|Patricia|Jennifer|Linda|Elizabeth|Barbara|Susan|Jessica|Sarah|Karen|Lisa|Nancy|"
        "Betty|Margaret|Sandra|Ashley|Kimberly|Emily|Donna|Michelle|Carol|Amanda|Dorothy|"
        "Melissa|Deborah|Stephanie|Rebecca|Sharon|Laura|Cynthia|Kathleen|Amy|Angela|Shirley|"
        "Anna|Brenda|Pamela|Emma|Nicole|Helen|Samantha|Katherine|Christine|Debra|Rachel|"
        "Carolyn|Janet|Catherine|Maria|Heather|Diane|Ruth|Julie|Olivia|Joyce|Virginia|"
        "Victoria|Kelly|Lauren|Christina|Joan|Evelyn|Judith|Megan|Andrea|Cheryl|Hannah|"
        "Jacqueline|Martha|Gloria|Teresa|Ann|Sara|Madison|Frances|Kathryn|Janice|Jean|Abigail|"
        "Alice|Judy|Sophia|Grace|Denise|Amber|Doris|Marilyn|Danielle|Beverly|Isabella|Theresa|"
        "Diana|Natalie|Brittany|Charlotte|Marie|Kayla|Alexis|Lori|Mei|Yuki|Fatima|Priya|Lucia");
    return l;
}

// Surnames for patients, providers and contacts. The first three letters of the chosen surname,
// uppercased and padded with X, start a patient's chart number and policy numbers, so short or
// punctuated entries matter: O'Brien gives OBR because the apostrophe is skipped, and Ng gives
// NGX.
const QStringList& lastNames() {
    static const QStringList l = words(
        "Smith|Johnson|Williams|Brown|Jones|Garcia|Miller|Davis|Rodriguez|Martinez|Hernandez|"
        "Lopez|Gonzalez|Wilson|Anderson|Thomas|Taylor|Moore|Jackson|Martin|Lee|Perez|Thompson|"
        "White|Harris|Sanchez|Clark|Ramirez|Lewis|Robinson|Walker|Young|Allen|King|Wright|"
        "Scott|Torres|Nguyen|Hill|Flores|Green|Adams|Nelson|Baker|Hall|Rivera|Campbell|"
        "Mitchell|Carter|Roberts|Gomez|Phillips|Evans|Turner|Diaz|Parker|Cruz|Edwards|Collins|"
        "Reyes|Stewart|Morris|Morales|Murphy|Cook|Rogers|Gutierrez|Ortiz|Morgan|Cooper|"
        "Peterson|Bailey|Reed|Kelly|Howard|Ramos|Kim|Cox|Ward|Richardson|Watson|Brooks|Chavez|"
        "Wood|James|Bennett|Gray|Mendoza|Ruiz|Hughes|Price|Alvarez|Castillo|Sanders|Patel|"
        "Myers|Long|Ross|Foster|Jimenez|Powell|Jenkins|Perry|Russell|Sullivan|Bell|Coleman|"
        "Butler|Henderson|Barnes|Gonzales|Fisher|Vasquez|Simmons|Romero|Jordan|Patterson|"
        "Alexander|Hamilton|Graham|Reynolds|Griffin|Wallace|Moreno|West|Cole|Hayes|Bryant|"
        "Herrera|Gibson|Ellis|Tran|Medina|Aguilar|Stevens|Murray|Ford|Castro|Marshall|Owens|"
        "Harrison|Fernandez|McDonald|Woods|Washington|Kennedy|Wells|Vargas|Henry|Chen|Freeman|"
        "Webb|Tucker|Guzman|Burns|Crawford|Olson|Simpson|Porter|Hunter|Gordon|Mendez|Silva|"
        "Shaw|Snyder|Mason|Dixon|Munoz|Hunt|Hicks|Holmes|Palmer|Wagner|Black|Robertson|Boyd|"
        "Rose|Stone|Salazar|Fox|Warren|Mills|Meyer|Rice|Schmidt|Garza|Daniels|Ferguson|Nichols|"
        "Stephens|Soto|Weaver|Ryan|Gardner|Payne|Grant|Dunn|Kelley|Spencer|Hawkins|Arnold|"
        "Pierce|Vazquez|Hansen|Peters|Santos|Hart|Bradley|Knight|Elliott|Cunningham|Duncan|"
        "Armstrong|Hudson|Carroll|Lane|Riley|Andrews|Alvarado|Ray|Delgado|Berry|Perkins|"
        "Hoffman|Johnston|Matthews|Pena|Richards|Contreras|Willis|Carpenter|Lawrence|Sandoval|"
        "O'Brien|Ng|Li|Wu|Yamamoto|Okafor|Novak|Kowalski|Haddad|Singh");
    return l;
}

// Combined with a drawn house number and a streetKinds entry into Street 1; for example 412, Maple
// and Ave give 412 Maple Ave.
const QStringList& streetNames() {
    static const QStringList l = words(
        "Main|Oak|Pine|Maple|Cedar|Elm|Washington|Lake|Hill|Park|Walnut|Sunset|Lincoln|"
        "Jackson|Church|River|Highland|Mill|Spring|Forest|Meadow|Ridge|Valley|Willow|Chestnut|"
        "Franklin|Jefferson|Madison|Adams|Center|Union|Prospect|Broad|Locust|Cherry|Birch|"
        "Harbor|Orchard|Laurel|Grove|Summit|Evergreen|Heritage|Colonial|Fairview|Woodland|"
        "Lakeview|Bayview|Aspen|Magnolia");
    return l;
}

// Short suffixes placed after the street name; they are used as written, without a trailing
// period.
const QStringList& streetKinds() {
    static const QStringList l = words("St|Ave|Rd|Dr|Ln|Blvd|Ct|Way|Pl|Ter");
    return l;
}

// Each place supplies the city, the state, a three-digit zip prefix to which two random digits are
// appended, and the area code of the fictional phone numbers. The first entry has two extra uses:
// it is the practice's own address, and its city, uppercased, is the administrator's security
// answer. Other entries are chosen by index through below(size).
const QList<Place>& places() {
    static const QList<Place> l{{QStringLiteral("Springfield"), QStringLiteral("IL"),
                                 QStringLiteral("627"), QStringLiteral("217")},
                                {QStringLiteral("Riverton"), QStringLiteral("WY"),
                                 QStringLiteral("825"), QStringLiteral("307")},
                                {QStringLiteral("Fairview"), QStringLiteral("OR"),
                                 QStringLiteral("970"), QStringLiteral("503")},
                                {QStringLiteral("Madison"), QStringLiteral("WI"),
                                 QStringLiteral("537"), QStringLiteral("608")},
                                {QStringLiteral("Georgetown"), QStringLiteral("TX"),
                                 QStringLiteral("786"), QStringLiteral("512")},
                                {QStringLiteral("Franklin"), QStringLiteral("TN"),
                                 QStringLiteral("370"), QStringLiteral("615")},
                                {QStringLiteral("Clinton"), QStringLiteral("IA"),
                                 QStringLiteral("527"), QStringLiteral("563")},
                                {QStringLiteral("Salem"), QStringLiteral("MA"),
                                 QStringLiteral("019"), QStringLiteral("978")},
                                {QStringLiteral("Greenville"), QStringLiteral("SC"),
                                 QStringLiteral("296"), QStringLiteral("864")},
                                {QStringLiteral("Bristol"), QStringLiteral("CT"),
                                 QStringLiteral("060"), QStringLiteral("860")},
                                {QStringLiteral("Ashland"), QStringLiteral("KY"),
                                 QStringLiteral("411"), QStringLiteral("606")},
                                {QStringLiteral("Dover"), QStringLiteral("DE"),
                                 QStringLiteral("199"), QStringLiteral("302")},
                                {QStringLiteral("Oxford"), QStringLiteral("MS"),
                                 QStringLiteral("386"), QStringLiteral("662")},
                                {QStringLiteral("Arlington"), QStringLiteral("VA"),
                                 QStringLiteral("222"), QStringLiteral("703")},
                                {QStringLiteral("Lakewood"), QStringLiteral("CO"),
                                 QStringLiteral("802"), QStringLiteral("303")},
                                {QStringLiteral("Burlington"), QStringLiteral("VT"),
                                 QStringLiteral("054"), QStringLiteral("802")}};
    return l;
}

// Each entry becomes one row of the practice's diagnosis table: the practice code as Code 1, the
// ICD-9 code as Code 2 and the ICD-10 code as Code 3, with each code's copy of the description
// left blank when that code is empty. Cases pick up to four distinct practice codes from this
// list, so it needs at least four distinct codes for the builder's redraw loop to finish.
const QList<Diagnosis>& diagnoses() {
    static const QList<Diagnosis> l{
        {QStringLiteral("HTN"), QStringLiteral("Essential hypertension"), QStringLiteral("401.9"),
         QStringLiteral("I10")},
        {QStringLiteral("DM2"), QStringLiteral("Type 2 diabetes mellitus without complications"),
         QStringLiteral("250.00"), QStringLiteral("E11.9")},
        {QStringLiteral("HLD"), QStringLiteral("Hyperlipidemia, unspecified"),
         QStringLiteral("272.4"), QStringLiteral("E78.5")},
        {QStringLiteral("LBP"), QStringLiteral("Low back pain"), QStringLiteral("724.2"),
         QStringLiteral("M54.5")},
        {QStringLiteral("URI"), QStringLiteral("Acute upper respiratory infection"),
         QStringLiteral("465.9"), QStringLiteral("J06.9")},
        {QStringLiteral("AST"), QStringLiteral("Asthma, uncomplicated"), QStringLiteral("493.90"),
         QStringLiteral("J45.909")},
        {QStringLiteral("GERD"), QStringLiteral("Gastro-esophageal reflux disease"),
         QStringLiteral("530.81"), QStringLiteral("K21.9")},
        {QStringLiteral("MIG"), QStringLiteral("Migraine, unspecified"), QStringLiteral("346.90"),
         QStringLiteral("G43.909")},
        {QStringLiteral("DEP"), QStringLiteral("Major depressive disorder, single episode"),
         QStringLiteral("296.20"), QStringLiteral("F32.9")},
        {QStringLiteral("ANX"), QStringLiteral("Anxiety disorder, unspecified"),
         QStringLiteral("300.00"), QStringLiteral("F41.9")},
        {QStringLiteral("OA"), QStringLiteral("Osteoarthritis of knee"), QStringLiteral("715.96"),
         QStringLiteral("M17.9")},
        {QStringLiteral("SPR"), QStringLiteral("Sprain of ankle"), QStringLiteral("845.00"),
         QStringLiteral("S93.409A")},
        {QStringLiteral("WRI"), QStringLiteral("Sprain of wrist"), QStringLiteral("842.00"),
         QStringLiteral("S63.509A")},
        {QStringLiteral("NCK"), QStringLiteral("Cervicalgia"), QStringLiteral("723.1"),
         QStringLiteral("M54.2")},
        {QStringLiteral("UTI"), QStringLiteral("Urinary tract infection"), QStringLiteral("599.0"),
         QStringLiteral("N39.0")},
        {QStringLiteral("OTM"), QStringLiteral("Otitis media, unspecified"),
         QStringLiteral("382.9"), QStringLiteral("H66.90")},
        {QStringLiteral("DER"), QStringLiteral("Contact dermatitis"), QStringLiteral("692.9"),
         QStringLiteral("L25.9")},
        {QStringLiteral("OBS"), QStringLiteral("Obesity, unspecified"), QStringLiteral("278.00"),
         QStringLiteral("E66.9")},
        {QStringLiteral("HYPO"), QStringLiteral("Hypothyroidism, unspecified"),
         QStringLiteral("244.9"), QStringLiteral("E03.9")},
        {QStringLiteral("ANEM"), QStringLiteral("Iron deficiency anemia"), QStringLiteral("280.9"),
         QStringLiteral("D50.9")},
        {QStringLiteral("CONC"), QStringLiteral("Concussion without loss of consciousness"),
         QStringLiteral("850.0"), QStringLiteral("S06.0X0A")},
        {QStringLiteral("FXR"), QStringLiteral("Fracture of radius, closed"),
         QStringLiteral("813.80"), QStringLiteral("S52.90XA")},
        {QStringLiteral("WELL"), QStringLiteral("General adult medical examination"),
         QStringLiteral("V70.0"), QStringLiteral("Z00.00")},
        {QStringLiteral("CHLD"), QStringLiteral("Routine child health examination"),
         QStringLiteral("V20.2"), QStringLiteral("Z00.129")},
        // A practice code without ICD codes, as older entries often are.
        {QStringLiteral("MISC"), QStringLiteral("Follow-up examination"), QString(), QString()}};
    return l;
}

// Each case gets one charge for a procedure chosen by index. amount is both the unit charge and
// the total charge in dollars; the allowed amount, and any insurance payment, is 80 percent of it.
// So 99213 at 95.00 is allowed 76.00 and, when paid, credited -76.00.
const QList<Procedure>& procedures() {
    static const QList<Procedure> l{
        {QStringLiteral("99202"), QStringLiteral("Office visit, new patient, 20 min"), 95.00},
        {QStringLiteral("99203"), QStringLiteral("Office visit, new patient, 30 min"), 135.00},
        {QStringLiteral("99212"), QStringLiteral("Office visit, established, 10 min"), 65.00},
        {QStringLiteral("99213"), QStringLiteral("Office visit, established, 15 min"), 95.00},
        {QStringLiteral("99214"), QStringLiteral("Office visit, established, 25 min"), 140.00},
        {QStringLiteral("99396"), QStringLiteral("Preventive visit, 40-64 years"), 210.00},
        {QStringLiteral("73610"), QStringLiteral("X-ray of ankle, three views"), 88.50},
        {QStringLiteral("85025"), QStringLiteral("Complete blood count"), 24.75},
        {QStringLiteral("80053"), QStringLiteral("Comprehensive metabolic panel"), 32.10},
        {QStringLiteral("97110"), QStringLiteral("Therapeutic exercise, 15 min"), 48.00},
        {QStringLiteral("90471"), QStringLiteral("Immunization administration"), 27.00},
        {QStringLiteral("29125"), QStringLiteral("Short arm splint"), 112.00}};
    return l;
}

// The wording of a description decides some case fields. An entry containing injury or accident
// counts as an injury (attorney, injury date, adjuster). One starting with Work is work-related
// and billed to the workers' compensation carrier. One containing Motor is marked as an auto
// accident. Renaming an entry can therefore change which of these fields are filled.
const QStringList& caseDescriptions() {
    static const QStringList l =
        words("Annual physical|Follow-up visit|Back pain|Work injury - wrist|Work injury - back|"
              "Motor vehicle accident|Sports injury - ankle|Chronic care - diabetes|"
              "Chronic care - hypertension|Respiratory infection|Well child visit|Headaches|"
              "Skin rash|Fall at home|Medication review|Pre-operative clearance|Knee pain|"
              "Allergy evaluation|Weight management|Lab follow-up");
    return l;
}

// Specialties, one picked at random for each provider and referring-provider row.
const QStringList& specialties() {
    static const QStringList l =
        words("Family Medicine|Internal Medicine|Pediatrics|Orthopedics|Cardiology|Dermatology|"
              "Neurology|Physical Therapy|Radiology|Gastroenterology|Endocrinology|Psychiatry");
    return l;
}

// Employers; writeAddresses turns these twelve names into address rows coded E01 to E12, in this
// order.
const QStringList& companyNames() {
    static const QStringList l =
        words("Harbor Logistics|Cedar Valley Foods|Northwind Freight|Summit Building Supply|"
              "Bluebird Dairy Co|Prairie Electric|Lakeside Manufacturing|Granite Auto Parts|"
              "Riverbend School District|Maple Leaf Bakery|Tri-County Transit|Pioneer Hardware");
    return l;
}

// Attorney address rows A01 to A08; only injury cases may be given one.
const QStringList& lawFirmNames() {
    static const QStringList l =
        words("Ashford & Vale LLP|Brandt Legal Group|Corwin, Hale & Pike|Delmar Injury Law|"
              "Easton Law Offices|Fairbanks & Moore|Glenwood Legal Services|Hollis Trial Lawyers");
    return l;
}

// Facility address rows F01 to F08, which cases may reference.
const QStringList& facilityNames() {
    static const QStringList l =
        words("Valley General Hospital|Northside Surgery Center|Lakeview Imaging|"
              "St. Brendan Medical Center|Meadowbrook Rehabilitation|Parkside Urgent Care|"
              "Riverside Laboratory|Hillcrest Nursing Home");
    return l;
}

// Insurance carriers, written as I01 to I12 in this order. Positions matter because writeInsurance
// pairs index i with entry i of its own type list. The first is typed Medicare, the second
// Medicaid and the ninth (index 8) Workers Comp, and every work-related case takes
// carriers_.at(8). Inserting or reordering entries would change those pairings. Plan Name is the
// first two words, for example Medicare Part.
const QStringList& carrierNames() {
    static const QStringList l = words(
        "Medicare Part B|State Medicaid Program|Blue Valley Health Plan|Summit Mutual Insurance|"
        "Evergreen Health Partners|Keystone Benefit Group|Liberty Care HMO|"
        "Granite State PPO|Workers Compensation Fund|Crescent Life & Health|"
        "Pinnacle Health Alliance|TriState Employers Trust");
    return l;
}

// Picked for the preferred pharmacy of the patients who get a custom data row.
const QStringList& pharmacies() {
    static const QStringList l =
        words("Corner Drug|Main Street Pharmacy|HealthMart Plaza|Valley Apothecary|"
              "Family Pharmacy|Riverside Rx|Express Scripts Mail Order");
    return l;
}

// The first entry records the absence of an allergy rather than an allergen. It is drawn like any
// other entry, so it is no more likely than the rest.
const QStringList& allergies() {
    static const QStringList l =
        words("No known drug allergies|Penicillin|Sulfa drugs|Latex|Peanuts|Shellfish|Codeine|"
              "Aspirin|Bee stings|Iodine contrast");
    return l;
}

} // namespace tools::demo_lists
