# Sourced by the CI stages that print where their time went:
#   vk_lap NAME   ends the lap begun at the previous one (the first at sourcing), named NAME
#   vk_laps       prints every lap with its seconds
vk_lap_list=()
vk_lap_start=$SECONDS
vk_lap() {
  vk_lap_list+=("$(printf '%-34s %4d s' "$1" $((SECONDS - vk_lap_start)))")
  vk_lap_start=$SECONDS
}
vk_laps() { printf '%s\n' "${vk_lap_list[@]}"; }
