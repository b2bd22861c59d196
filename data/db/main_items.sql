-- Deployment data of the main database: application methods, indicator birds,
-- groundwater grids, crops, application schemes, one or more scenarios per
-- protection goal (id 1 is the read-only default item of every item table)
-- and an example project. Synthetic values, plausible for a registration
-- assessment; see data/README.md.
BEGIN;

INSERT INTO lkp_application_method (id, name) VALUES
  (1, 'Knapsack sprayer'),
  (2, 'Airborne (boom or air-assisted sprayer)');

INSERT INTO lkp_bird (ID, indicator_species_code, FIR_BW, RUD_90, RUD_MEAN, ApplyMAF, ApplyFtwa) VALUES
  (1, 'LHB', 0.76, 142.0, 76.0, 1, 1),
  (2, 'MHB', 1.02, 87.0, 40.0, 1, 1),
  (3, 'IB', 1.04, 52.0, 29.0, 1, 1);

INSERT INTO lkp_gw (grid_no, goals, OM_kg_kg, BD_kg_dm3, Q_MM_YR) VALUES
  (219, 'GW 1 (sandy loam, humid)', 0.024, 1.42, 310),
  (346, 'GW 2 (loam, temperate)', 0.018, 1.48, 190),
  (323, 'GW 3 (clay loam, dry)', 0.031, 1.35, 95);

-- Crop 999 stands for no crop selected.
INSERT INTO crops (id, name, descr, readonly, przm_name, przm_abbrev, cycle, przm_meteo_file_name,
                   sw_scenario_scope, assessment_scope, df_knapsack, df_airborne, ddp_knapsack,
                   ddp_airborne, TC_m2_hr, indoor, knapsack, bird1_LHB, bird2_MHB, bird3_IB) VALUES
  (999, 'no crop', 'No crop selected', 1, NULL, NULL, 0, NULL, '', '', NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0),
  (1, 'Potatoes', 'Potatoes, field crop', 1, 'POTATOES', 'pot', 1, '_pot.met', '191,373,217', '*', 1.2, 2.77, 0.0120, 0.0277, 0.45, 0, 1, 1, 1, 1),
  (2, 'Maize', 'Maize, field crop', 1, 'MAIZE', 'mze', 1, '_mze.met', '191, 373', '*,-WIO', 0.9, 2.77, 0.0090, 0.0277, 0.25, 0, 1, 1, 0, 1),
  (3, 'Vegetables', 'Leafy vegetables, two cycles a year', 1, 'VEGETABLES', 'veg', 2, '_veg.met', '191,217', '*', 1.5, 2.77, 0.0150, 0.0277, 0.50, 0, 1, 0, 1, 1),
  (4, 'Apples', 'Apple orchard', 1, 'APPLES', 'app', 0, '_app.met', '373', '*,-NTTP', 8.0, 15.73, 0.0800, 0.1573, 0.45, 0, 0, 0, 1, 1),
  (5, 'Tomatoes (greenhouse)', 'Tomatoes under glass', 1, 'TOMATOES', 'tom', 1, '_tom.met', '', ',OI,WIO', 0.0, 0.0, 0.0, 0.0, 0.30, 1, 1, 0, 0, 0);

INSERT INTO applications (id, name, descr, readonly, AM_ID, AR, N, I, AP_STARTDATE, USE_PPE_DE_OI, USE_PPE_IE_OI, AB_DE_OI, AB_DE_WIO) VALUES
  (1, 'Default', 'One airborne application of 1 kg/ha on 15 April', 1, 2, 1.0, 1, 0, 36996, 0, 0, 10, 10),
  (2, 'Three sprays of 0.5 kg/ha', 'Airborne, 14 days apart from 1 June', 0, 2, 0.5, 3, 14, 37043, 0, 0, 10, 10),
  (3, 'Knapsack, two of 0.25 kg/ha', 'Knapsack with dermal protection, 7 days apart from 20 March', 0, 1, 0.25, 2, 7, 36970, 1, 0, 10, 10);

INSERT INTO sc_aquatic (id, name, descr, readonly, SF_F_A, SF_I_A, SF_F_C, SF_I_C, SF_ALGAE, SF_MACROPH, T) VALUES
  (1, 'Default', 'Standard assessment factors, water at 15 C', 1, 100, 100, 10, 10, 10, 10, 288.15),
  (2, 'Warm water', 'Standard assessment factors, water at 20 C', 0, 100, 100, 10, 10, 10, 10, 293.15);

INSERT INTO sc_terrestrial (id, name, descr, readonly, DFIELD, PB, SF_S_A, SF_S_C) VALUES
  (1, 'Default', 'Top 5 cm of a soil of 1500 kg/m3', 1, 0.05, 1500, 10, 5),
  (2, 'Tilled soil', 'Top 20 cm, incorporated', 0, 0.20, 1500, 10, 5);

INSERT INTO sc_groundwater (id, name, descr, readonly, DGW, THETA, A0, A1, A2, CF_GW, CONSWATER, BW_CONS, P, SF_MAMMALS) VALUES
  (1, 'Default', 'Groundwater at 1 m, adult consumer', 1, 1.0, 0.3, 2.3, 0.5, 0.1, 1, 2, 60, 0.1, 100),
  (2, 'Shallow groundwater', 'Groundwater at 0.5 m', 0, 0.5, 0.3, 2.3, 0.5, 0.1, 1, 2, 60, 0.1, 100);

INSERT INTO sc_surfacewater (id, name, descr, readonly, CONSWATER, BW_CONS, P, SF_MAMMALS, LP_WATER) VALUES
  (1, 'Default', 'Adult consumer, 2 L a day', 1, 2, 60, 0.1, 100, 2),
  (2, 'Child', 'Child of 10 kg, 1 L a day', 0, 1, 10, 0.1, 100, 1);

INSERT INTO sc_dietary (id, name, descr, readonly) VALUES
  (1, 'Default', 'Dietary intake (not assessed)', 1);

INSERT INTO sc_bees (id, name, descr, readonly, ECF_BEE) VALUES
  (1, 'Default', 'Hazard quotient with correction factor 50', 1, 50);

INSERT INTO sc_nta (id, name, descr, readonly, SF_NTA) VALUES
  (1, 'Default', 'Safety factor 1 on the LR50', 1, 1);

INSERT INTO sc_operator_i (id, name, descr, readonly, SV_DE, SV_IE, A, AB_IE_OI, BW_OCCUP) VALUES
  (1, 'Default', 'Hand-held spraying in a greenhouse', 1, 6.0, 0.03, 1.0, 100, 60);

INSERT INTO sc_worker_io (id, name, descr, readonly, DFR, T_WIO, BW_OCCUP) VALUES
  (1, 'Default', 'Re-entry for harvest, 8 hours a day', 1, 3, 8, 60);

INSERT INTO sc_nttp (id, name, descr, readonly, SF_NTTP) VALUES
  (1, 'Default', 'Safety factor 5 on the ER50', 1, 5);

INSERT INTO sc_birds (id, name, descr, readonly, AV_BIRD, PT, PD) VALUES
  (1, 'Default', 'No avoidance, whole diet from the treated crop', 1, 1, 1, 1),
  (2, 'Refined', 'Half the diet from the treated crop', 0, 1, 0.5, 1);

INSERT INTO pra (id, name, descr, readonly, ai_id, crop_id, ap_id, aq_id, te_id, be_id, nt_id, gw_id, sw_id, di_id, bird_id, nttp_id, oi_id, wio_id) VALUES
  (1, 'Example: potatoes', 'Alphazin on potatoes, default scenarios', 0, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);

COMMIT;
