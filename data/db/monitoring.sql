-- Farm pesticide-use monitoring database: one row per application of a
-- pesticide on a plot (location, farm, plot, crop, pesticide, plot area in m2,
-- amount applied in kg, date). Read only by batch runs.
BEGIN;

CREATE TABLE FLOW_PESTICIDE_AI (
  AEID INTEGER PRIMARY KEY,
  LOC3NAME TEXT,
  AECODE TEXT,
  LA TEXT,
  CROP1 TEXT,
  AIID INTEGER,
  AINAME TEXT,
  AREAM2 REAL,
  AIQUANT REAL,
  DATE TEXT
);

INSERT INTO FLOW_PESTICIDE_AI (AEID, LOC3NAME, AECODE, LA, CROP1, AIID, AINAME, AREAM2, AIQUANT, DATE) VALUES
  (1, 'Valle Alto', 'F-001', 'P1', 'Potatoes', 3, 'Betamethrin', 5000, 0.10, '2013-06-01'),
  (2, 'Valle Alto', 'F-001', 'P1', 'Potatoes', 3, 'Betamethrin', 5000, 0.10, '2013-06-15'),
  (3, 'Valle Alto', 'F-001', 'P1', 'Potatoes', 3, 'Betamethrin', 5000, 0.10, '2013-06-29'),
  (4, 'Valle Alto', 'F-002', 'P4', 'Maize', 2, 'Alphazin', 20000, 2.00, '2013-05-10'),
  (5, 'Llano Bajo', 'F-017', 'P2', 'Vegetables', 4, 'Gammaconazole', 2500, 0.05, '2013-04-02'),
  (6, 'Llano Bajo', 'F-017', 'P2', 'Vegetables', 4, 'Gammaconazole', 2500, 0.05, '2013-04-12');

COMMIT;
