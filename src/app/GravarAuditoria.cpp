/*
 * Gives the main window's audit step to the update engine.
 */
#include "app/FrmPrincipal.h"

#include "atualizacao/motor.h"

using namespace quorvat;

void TFrmPrincipal::GravarAuditoria(TMotorAtualizacao& motor, int movidos) { motor.GravarAuditoria(movidos); }
