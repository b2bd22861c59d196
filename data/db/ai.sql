-- The active-ingredient database: table AI, one row per pesticide with one
-- REAL column per pesticide input of the variable table. Row 1 is the
-- read-only empty item the pesticide list starts with. The substances are
-- fictitious, with properties in the range of real active ingredients.
-- AI_ORG, the untouched copy of AI, is made by the workbench when it first
-- opens the database.
BEGIN;

CREATE TABLE AI (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  AI_NAME TEXT NOT NULL UNIQUE COLLATE NOCASE,
  CASNR TEXT,
  readonly INTEGER,
  HERBICIDE REAL, MMOL REAL, KOM REAL, KOC REAL, FREUNDLICH REAL, CONREFSOIL REAL,
  DT50_SOIL REAL, TREF_DT50SOIL REAL, DT50_WATER REAL, DT50_SED REAL,
  VPTREF REAL, TREF_VP REAL, SOLTREF REAL, TREF_SOL REAL,
  LEC50_F REAL, LEC50_I REAL, NOEC_F REAL, NOEC_I REAL, EC50_A REAL, EC50_M REAL,
  LC50_T_E REAL, NOEC_T_E REAL, LD50_T_BEE REAL, DT50_LEAVES REAL,
  LR50_NTA_GP REAL, LR50_NTA_ELT REAL, ER50_NTTP REAL, LD50_BIRD REAL, NOEC_BIRD REAL,
  AOEL REAL, NOAEL_T_M REAL, ADI REAL, ARFD REAL
);

INSERT INTO AI (ID, AI_NAME, CASNR, readonly) VALUES
  (1, '<select pesticide>', 'Default empty item. Do not remove.', 1);

INSERT INTO AI (ID, AI_NAME, CASNR, readonly, HERBICIDE, MMOL, KOM, KOC, FREUNDLICH, CONREFSOIL,
                DT50_SOIL, TREF_DT50SOIL, DT50_WATER, DT50_SED, VPTREF, TREF_VP, SOLTREF, TREF_SOL,
                LEC50_F, LEC50_I, NOEC_F, NOEC_I, EC50_A, EC50_M, LC50_T_E, NOEC_T_E, LD50_T_BEE,
                DT50_LEAVES, LR50_NTA_GP, LR50_NTA_ELT, ER50_NTTP, LD50_BIRD, NOEC_BIRD, AOEL,
                NOAEL_T_M, ADI, ARFD) VALUES
  -- A mobile, moderately persistent soil herbicide.
  (2, 'Alphazin', '0000-01-1', 0, 1, 215.7, 58.0, 100.0, 0.9, 1.0,
   60.0, 293.15, 40.0, 80.0, 3.9e-5, 293.15, 33.0, 293.15,
   4.5, 49.0, 0.5, 0.9, 0.02, 0.012, 78.0, 10.0, 100.0,
   10.0, 500.0, NULL, 0.005, 2000.0, 30.0, 0.02,
   0.5, 0.005, 0.1),
  -- A strongly sorbing, very toxic insecticide.
  (3, 'Betamethrin', '0000-02-2', 0, 0, 416.3, 100000.0, 172400.0, 1.0, 1.0,
   30.0, 293.15, 5.0, 50.0, 1.2e-6, 293.15, 0.0002, 293.15,
   0.0004, 0.0001, 0.00003, 0.00001, 0.1, NULL, 1000.0, 1.0, 0.02,
   8.0, 0.5, 2.5, 0.5, 1000.0, 10.0, 0.0075,
   1.0, 0.01, 0.02),
  -- A persistent triazole-like fungicide, assessed at 12 C.
  (4, 'Gammaconazole', '0000-03-3', 0, 0, 336.8, 580.0, 1000.0, 0.85, 1.0,
   120.0, 285.15, 30.0, 200.0, 4.0e-7, 293.15, 35.0, 293.15,
   2.7, 1.5, 0.05, 0.1, 1.2, NULL, 200.0, 4.0, 50.0,
   12.0, 100.0, NULL, 1.0, 1500.0, 15.0, 0.05,
   3.0, 0.03, 0.1);

-- A pesticide still being entered: most endpoints are missing.
INSERT INTO AI (ID, AI_NAME, CASNR, readonly, HERBICIDE, MMOL, KOC, DT50_SOIL) VALUES
  (5, 'Deltaprop (incomplete)', '0000-04-4', 0, 0, 250.0, 300.0, 20.0);

COMMIT;
