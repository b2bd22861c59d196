-- Schema of the workbench's main database: variable definitions, projects,
-- crops, look-up tables, application schemes and the scenario tables of the
-- protection goals. Booleans are INTEGER 1/0. Item tables hold one REAL
-- column per stored variable (INPUT or INPHID) of the item, named as the
-- variable; the workbench adds missing INPUT columns itself.

CREATE TABLE variable (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  type TEXT,
  topic TEXT,
  name TEXT COLLATE NOCASE,
  label TEXT,
  descr TEXT,
  unit TEXT,
  constant REAL,
  "default" REAL,
  decimals INTEGER,
  precision INTEGER,
  range_min REAL,
  range_max REAL,
  range_min_excl INTEGER,  -- 1: the value must lie above range_min (a quantity that cannot be 0)
  choice_id INTEGER,
  option_id INTEGER,
  lookup TEXT,
  active INTEGER NOT NULL DEFAULT 1,
  req_aq INTEGER NOT NULL DEFAULT 0,
  req_ter INTEGER NOT NULL DEFAULT 0,
  req_gw INTEGER NOT NULL DEFAULT 0,
  req_sw INTEGER NOT NULL DEFAULT 0,
  req_diet INTEGER NOT NULL DEFAULT 0,
  req_bee INTEGER NOT NULL DEFAULT 0,
  req_nta INTEGER NOT NULL DEFAULT 0,
  req_oi INTEGER NOT NULL DEFAULT 0,
  req_wio INTEGER NOT NULL DEFAULT 0,
  req_nttp INTEGER NOT NULL DEFAULT 0,
  req_bird INTEGER NOT NULL DEFAULT 0,
  req_nt INTEGER,
  req_di INTEGER,
  ord_aq INTEGER,
  ord_gw INTEGER,
  ord_te INTEGER,
  ord_di INTEGER,
  remarks TEXT
);

CREATE TABLE pra (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  ai_id INTEGER,
  crop_id INTEGER,
  ap_id INTEGER,
  aq_id INTEGER,
  te_id INTEGER,
  be_id INTEGER,
  nt_id INTEGER,
  gw_id INTEGER,
  sw_id INTEGER,
  di_id INTEGER,
  bird_id INTEGER,
  nttp_id INTEGER,
  oi_id INTEGER,
  wio_id INTEGER
);

-- Crops: the model chain's PRZM crop, cycle and weather file; the surface-water
-- scenarios (comma list of grid numbers) and the assessment scope (comma list:
-- "*" every goal, "+X" or X after a comma admits goal X, "-X" excludes it);
-- drift factors (%) and drift depositions (fraction) per application method;
-- worker transfer coefficient; knapsack use and the indicator birds feeding in
-- the crop.
CREATE TABLE crops (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  przm_name TEXT,
  przm_abbrev TEXT,
  cycle INTEGER,
  przm_meteo_file_name TEXT,
  sw_scenario_scope TEXT,
  assessment_scope TEXT,
  df_knapsack REAL,
  df_airborne REAL,
  ddp_knapsack REAL,
  ddp_airborne REAL,
  TC_m2_hr REAL,
  indoor INTEGER NOT NULL DEFAULT 0,
  knapsack INTEGER NOT NULL DEFAULT 0,
  bird1_LHB INTEGER NOT NULL DEFAULT 0,
  bird2_MHB INTEGER NOT NULL DEFAULT 0,
  bird3_IB INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE lkp_application_method (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL
);

-- Indicator birds: food intake rate per body weight, residue per unit dose
-- (90th percentile and mean), and whether the multiple-application and
-- time-weighted-average factors apply.
CREATE TABLE lkp_bird (
  ID INTEGER PRIMARY KEY,
  indicator_species_code TEXT NOT NULL,
  FIR_BW REAL,
  RUD_90 REAL,
  RUD_MEAN REAL,
  ApplyMAF INTEGER NOT NULL DEFAULT 0,
  ApplyFtwa INTEGER NOT NULL DEFAULT 0
);

-- Groundwater scenario grids: row label, organic matter (kg/kg), bulk density
-- (kg/dm3) and recharge (mm per year).
CREATE TABLE lkp_gw (
  grid_no INTEGER PRIMARY KEY,
  goals TEXT,
  OM_kg_kg REAL,
  BD_kg_dm3 REAL,
  Q_MM_YR INTEGER
);

CREATE TABLE applications (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "AM_ID" REAL,
  "AR" REAL,
  "N" REAL,
  "I" REAL,
  "AP_STARTDATE" REAL,
  "USE_PPE_DE_OI" REAL,
  "USE_PPE_IE_OI" REAL,
  "AB_DE_OI" REAL,
  "AB_DE_WIO" REAL,
  "DRIFT" REAL,
  "DRIFTDITCH" REAL
);

CREATE TABLE sc_aquatic (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "SF_F_A" REAL,
  "SF_I_A" REAL,
  "SF_F_C" REAL,
  "SF_I_C" REAL,
  "SF_ALGAE" REAL,
  "SF_MACROPH" REAL,
  "T" REAL
);

CREATE TABLE sc_terrestrial (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "DFIELD" REAL,
  "PB" REAL,
  "SF_S_A" REAL,
  "SF_S_C" REAL
);

CREATE TABLE sc_groundwater (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "DGW" REAL,
  "THETA" REAL,
  "A0" REAL,
  "A1" REAL,
  "A2" REAL,
  "CF_GW" REAL,
  "CONSWATER" REAL,
  "BW_CONS" REAL,
  "P" REAL,
  "SF_MAMMALS" REAL
);

CREATE TABLE sc_surfacewater (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "CONSWATER" REAL,
  "BW_CONS" REAL,
  "P" REAL,
  "SF_MAMMALS" REAL,
  "LP_WATER" REAL
);

CREATE TABLE sc_dietary (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE sc_bees (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "ECF_BEE" REAL
);

CREATE TABLE sc_nta (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "SF_NTA" REAL
);

CREATE TABLE sc_operator_i (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "SV_DE" REAL,
  "SV_IE" REAL,
  "A" REAL,
  "AB_IE_OI" REAL,
  "BW_OCCUP" REAL
);

CREATE TABLE sc_worker_io (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "BW_OCCUP" REAL,
  "DFR" REAL,
  "T_WIO" REAL
);

CREATE TABLE sc_nttp (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "SF_NTTP" REAL
);

CREATE TABLE sc_birds (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  descr TEXT,
  readonly INTEGER NOT NULL DEFAULT 0,
  "AV_BIRD" REAL,
  "PT" REAL,
  "PD" REAL,
  "SF_BIRD_A" REAL,
  "SF_BIRD_C" REAL
);
